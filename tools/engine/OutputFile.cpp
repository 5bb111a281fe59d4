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

bool OutputFile::Commit(std::string* error) {
    if (!reserved_) {
        *error = "no output was written";
        return false;
    }
    int rc = ::renameat2(AT_FDCWD, temporary_.c_str(), AT_FDCWD, path_.c_str(), RENAME_NOREPLACE);
    if (rc != 0 && (errno == EINVAL || errno == ENOSYS || errno == ENOTSUP)) {
        // File systems without the flag: a hard link refuses to replace as well.
        rc = ::link(temporary_.c_str(), path_.c_str());
        if (rc == 0) {
            ::unlink(temporary_.c_str());
        } else if (errno == EPERM || errno == ENOTSUP || errno == ENOSYS) {
            // Neither exists there (FAT and the like): the narrowest check left.
            if (Exists(path_)) {
                errno = EEXIST;
            } else {
                rc = ::rename(temporary_.c_str(), path_.c_str());
            }
        }
    }
    if (rc != 0) {
        *error = errno == EEXIST
                     ? "the output file appeared meanwhile: " + path_
                     : "cannot move the output into place: " + std::string(std::strerror(errno));
        return false;
    }
    reserved_ = false;
    return true;
}

void OutputFile::Discard() {
    if (reserved_) {
        ::unlink(temporary_.c_str());
        reserved_ = false;
    }
}
