#include "OutputFile.h"

#include <fcntl.h>
#include <stdio.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "platform/PathUtils.h"

namespace {

bool Exists(const std::string& path) {
    struct stat st {};
    return ::lstat(path.c_str(), &st) == 0;
}

}  // namespace

OutputFile::OutputFile(std::string path) : path_(std::move(path)) {}

OutputFile::~OutputFile() {
    Discard();
}

std::string OutputFile::TemporaryName(const std::string& path, int pid) {
    return PartialOutputName(path, pid);
}

bool OutputFile::Reserve(std::string* error) {
    if (path_.empty() || path_.back() == '/') {
        *error = "no output file name";
        return false;
    }
    // Taken when the run starts: refused at once. Taken during the run: Commit gives way.
    if (Exists(path_)) {
        *error = "the output file already exists: " + path_;
        return false;
    }
    temporary_ = TemporaryName(path_, static_cast<int>(::getpid()));
    const int fd = ::open(temporary_.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
    if (fd < 0) {
        *error = "cannot create " + temporary_ + ": " + std::strerror(errno);
        temporary_.clear();
        return false;
    }
    ::close(fd);
    reserved_ = true;
    return true;
}

namespace {

// Moves from to to without replacing anything; 0, or -1 with errno set (EEXIST: taken).
int MoveNoReplace(const std::string& from, const std::string& to) {
    int rc = ::renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE);
    if (rc != 0 && (errno == EINVAL || errno == ENOSYS || errno == ENOTSUP)) {
        // File systems without the flag: a hard link refuses to replace as well.
        rc = ::link(from.c_str(), to.c_str());
        if (rc == 0) {
            ::unlink(from.c_str());
        } else if (errno == EPERM || errno == ENOTSUP || errno == ENOSYS) {
            // Neither exists there (FAT and the like): the narrowest check left.
            if (Exists(to)) {
                errno = EEXIST;
            } else {
                rc = ::rename(from.c_str(), to.c_str());
            }
        }
    }
    return rc;
}

}  // namespace

bool OutputFile::Commit(std::string* error) {
    if (!reserved_) {
        *error = "no output was written";
        return false;
    }
    // Another run may have taken the name meanwhile (batches side by side into one folder):
    // the output then takes the next free name, as the window numbers names.
    std::string target = path_;
    int rc = MoveNoReplace(temporary_, target);
    for (int tries = 0; rc != 0 && errno == EEXIST && tries < 10000; ++tries) {
        target = NextFreeOutputName(target);
        rc = MoveNoReplace(temporary_, target);
    }
    if (rc != 0) {
        *error = errno == EEXIST
                     ? "the output file appeared meanwhile: " + path_
                     : "cannot move the output into place: " + std::string(std::strerror(errno));
        return false;
    }
    finalPath_ = target;
    reserved_ = false;
    return true;
}

void OutputFile::Discard() {
    if (reserved_) {
        ::unlink(temporary_.c_str());
        reserved_ = false;
    }
}
