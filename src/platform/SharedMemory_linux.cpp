#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "PrivateFolders.h"
#include "SharedMemory.h"

namespace {

constexpr int kDefaultSize = 1912;

// A block is under its name a moment before its creator holds its lock. Creators hold this lock
// shared and a sweep holds it alone, so no sweep takes a block being made for one left behind.
class CreationLock {
public:
    explicit CreationLock(int operation) {
        const std::string folder = GetRuntimeFolder();
        if (!folder.empty()) {
            fd_ = ::open((folder + "engine-blocks.lock").c_str(),
                         O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
        }
        if (fd_ >= 0 && ::flock(fd_, operation) != 0) {
            ::close(fd_);
            fd_ = -1;
        }
    }
    ~CreationLock() {
        if (fd_ >= 0) {
            ::close(fd_);
        }
    }
    CreationLock(const CreationLock&) = delete;
    CreationLock& operator=(const CreationLock&) = delete;
    bool held() const { return fd_ >= 0; }

private:
    int fd_ = -1;
};

}  // namespace

std::string SharedMemory::SystemName(std::string_view mappingName) {
    // Shared memory names are one namespace for the whole machine: the user id keeps ours
    // apart from other users', and the runtime folder, which the tools inherit and which holds
    // the port and the instance lock, keeps one session's blocks apart from another's.
    char scope[24];
    std::snprintf(scope, sizeof scope, "%016llx",
                  static_cast<unsigned long long>(NameHash(GetRuntimeFolder())));
    return "/conv-" + std::to_string(::geteuid()) + "-" + scope + "-" +
           EncodeFileNameComponent(mappingName);
}

int SharedMemory::Create(std::string_view mappingName, int size) {
    Close();
    if (size <= 0) {
        size = kDefaultSize;
    }
    const std::string name = SystemName(mappingName);
    error_ = "cannot create the engine block " + name + ": ";
    // Held until the block is locked as its own; without a runtime folder no sweep runs either.
    const CreationLock creating(LOCK_SH);
    int fd = ::shm_open(name.c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    if (fd < 0 && errno == EEXIST) {
        // A crashed window leaves its block behind; only this user's own is replaced.
        const int old = ::shm_open(name.c_str(), O_RDONLY | O_CLOEXEC, 0);
        struct stat st {};
        const bool ours = old >= 0 && ::fstat(old, &st) == 0 && st.st_uid == ::geteuid();
        if (old >= 0) {
            ::close(old);
        }
        if (!ours) {
            error_ += "the name is held by another user";
            return 0;
        }
        ::shm_unlink(name.c_str());
        fd = ::shm_open(name.c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    }
    if (fd < 0) {
        error_ += std::strerror(errno);
        return 0;
    }
    struct stat own {};
    if (::fstat(fd, &own) != 0 || ::ftruncate(fd, size) != 0) {
        error_ += std::strerror(errno);
        ::close(fd);
        ::shm_unlink(name.c_str());
        return 0;
    }
    // Reserved now: on a full /dev/shm the first write into the mapping would end the process.
    if (const int rc = ::posix_fallocate(fd, 0, size); rc != 0) {
        error_ += std::strerror(rc);
        ::close(fd);
        ::shm_unlink(name.c_str());
        return 0;
    }
    void* view =
        ::mmap(nullptr, static_cast<size_t>(size), PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0);
    if (view == MAP_FAILED) {
        error_ += std::strerror(errno);
        ::close(fd);
        ::shm_unlink(name.c_str());
        return 0;
    }
    // Held while the block lives: a block nobody holds was left by a window that died.
    ::flock(fd, LOCK_EX | LOCK_NB);
    lockFd_ = fd;
    error_.clear();
    view_ = view;
    size_ = size;
    created_ = true;
    systemName_ = name;
    device_ = own.st_dev;
    inode_ = own.st_ino;
    return 1;
}

int SharedMemory::SweepStale() {
    // This runtime folder's blocks: a session's folder keeps its path across logins.
    const std::string any = SystemName("");
    const std::string prefix = any.substr(1, any.rfind('-'));
    // While a block is being made, the sweep waits for the next start.
    const CreationLock sweeping(LOCK_EX | LOCK_NB);
    if (!sweeping.held()) {
        return 0;
    }
    DIR* dir = ::opendir("/dev/shm");
    if (dir == nullptr) {
        return 0;
    }
    int swept = 0;
    while (const dirent* entry = ::readdir(dir)) {
        const std::string name = entry->d_name;
        if (name.compare(0, prefix.size(), prefix) != 0) {
            continue;
        }
        const std::string systemName = "/" + name;
        const int fd = ::shm_open(systemName.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW, 0);
        if (fd < 0) {
            continue;
        }
        struct stat st {
        }, now{};
        // Free to lock: no creator holds it any more. The name must still be that same block.
        if (::fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && st.st_uid == ::geteuid() &&
            ::flock(fd, LOCK_EX | LOCK_NB) == 0 &&
            ::stat(("/dev/shm/" + name).c_str(), &now) == 0 && now.st_ino == st.st_ino &&
            now.st_dev == st.st_dev && ::shm_unlink(systemName.c_str()) == 0) {
            ++swept;
        }
        ::close(fd);
    }
    ::closedir(dir);
    return swept;
}

int SharedMemory::Open(std::string_view mappingName, int size) {
    Close();
    if (size <= 0) {
        size = kDefaultSize;
    }
    const std::string name = SystemName(mappingName);
    const int fd = ::shm_open(name.c_str(), O_RDWR | O_CLOEXEC, 0);
    if (fd < 0) {
        return 0;
    }
    struct stat st {};
    if (::fstat(fd, &st) != 0 || st.st_uid != ::geteuid() || st.st_size < size) {
        ::close(fd);
        return 0;
    }
    void* view =
        ::mmap(nullptr, static_cast<size_t>(size), PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0);
    ::close(fd);
    if (view == MAP_FAILED) {
        return 0;
    }
    view_ = view;
    size_ = size;
    systemName_ = name;
    return 1;
}

void SharedMemory::Close() {
    if (view_ != nullptr) {
        ::munmap(view_, static_cast<size_t>(size_));
    }
    if (lockFd_ >= 0) {
        ::close(lockFd_);
        lockFd_ = -1;
    }
    if (created_) {
        const int fd = ::shm_open(systemName_.c_str(), O_RDONLY | O_CLOEXEC, 0);
        struct stat st {};
        const bool same =
            fd >= 0 && ::fstat(fd, &st) == 0 && st.st_dev == device_ && st.st_ino == inode_;
        if (fd >= 0) {
            ::close(fd);
        }
        if (same) {
            ::shm_unlink(systemName_.c_str());
        }
    }
    view_ = nullptr;
    size_ = 0;
    created_ = false;
    systemName_.clear();
    device_ = inode_ = 0;
}
