/*
 * Ties a flock hold to one open descriptor: fd_ is either -1 or a locked folder, and closing it
 * lets go. Acquire stores the descriptor only once LockExclusively has succeeded, and moves hand
 * it over.
 */
#include <fcntl.h>
#include <unistd.h>

#include <utility>

#include "ExclusiveLock.h"
#include "FolderLock.h"

FolderLock::~FolderLock() {
    Release();
}

// The source is left at -1, so its destructor does not close the descriptor now owned here.
FolderLock::FolderLock(FolderLock&& other) noexcept : fd_(std::exchange(other.fd_, -1)) {}

FolderLock& FolderLock::operator=(FolderLock&& other) noexcept {
    // A self-move must skip Release, which would drop the hold.
    if (this != &other) {
        Release();
        fd_ = std::exchange(other.fd_, -1);
    }
    return *this;
}

void FolderLock::Release() {
    if (fd_ >= 0) {
        ::close(fd_);
        fd_ = -1;
    }
}

FolderLock::Result FolderLock::Acquire(const std::string& folder) {
    Release();
    // Close-on-exec: a tool that outlives the batch must not keep the folder held.
    const int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) {
        return Result::Unavailable;
    }
    if (const ExclusiveLock lock = LockExclusively(fd); lock != ExclusiveLock::Taken) {
        ::close(fd);
        return lock == ExclusiveLock::HeldElsewhere ? Result::HeldElsewhere : Result::Unavailable;
    }
    fd_ = fd;
    return Result::Acquired;
}
