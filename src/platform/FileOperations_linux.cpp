/*
 * Wraps Linux system calls so that callers see booleans, optionals, strings or a small enum.
 * MoveIntoPlace falls back on PathTaken where the file system offers nothing atomic, and
 * ReadFileStart goes on only with what IsRegularFile accepts. Descriptors opened for one operation
 * are closed before it returns, while OpenForChildren leaves its own open.
 */
#include <fcntl.h>
#include <stdio.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "FileOperations.h"

bool IsRegularFile(const std::string& path) {
    struct stat st {};
    return ::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

bool PathTaken(const std::string& path) {
    struct stat st {};
    // lstat examines a link itself; stat would fail on a dangling one and make the name look free.
    return ::lstat(path.c_str(), &st) == 0;
}

bool CreateNewFile(const std::string& path, std::string* error) {
    // O_EXCL makes check and creation one step, so of two processes racing for a name one gets
    // EEXIST.
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
    if (fd < 0) {
        *error = std::strerror(errno);
        return false;
    }
    ::close(fd);
    return true;
}

MoveOutcome MoveIntoPlace(const std::string& from, const std::string& to, std::string* error) {
    int rc = ::renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE);
    if (rc != 0 && (errno == EINVAL || errno == ENOSYS || errno == ENOTSUP)) {
        // File systems without the flag: a hard link refuses to replace as well.
        rc = ::link(from.c_str(), to.c_str());
        // Both names now lead to the same file, so dropping the old one completes the move.
        if (rc == 0) {
            ::unlink(from.c_str());
        } else if (errno == EPERM || errno == ENOTSUP || errno == ENOSYS) {
            // Neither exists there (FAT and the like): the narrowest check left.
            if (PathTaken(to)) {
                errno = EEXIST;
            } else {
                rc = ::rename(from.c_str(), to.c_str());
            }
        }
    }
    if (rc == 0) {
        return MoveOutcome::Moved;
    }
    if (errno == EEXIST) {
        return MoveOutcome::Taken;
    }
    *error = std::strerror(errno);
    return MoveOutcome::Failed;
}

bool RemoveFile(const std::string& path) {
    return ::unlink(path.c_str()) == 0;
}

std::string MakeUniqueFolder(const std::string& pattern) {
    std::string name = pattern;
    return ::mkdtemp(name.data()) != nullptr ? name : std::string();
}

bool MakeSymbolicLink(const std::string& target, const std::string& link) {
    return ::symlink(target.c_str(), link.c_str()) == 0;
}

std::optional<std::string> ReadFileStart(const std::string& path, std::size_t maxBytes,
                                         const std::function<bool(std::string_view)>& enough) {
    if (!IsRegularFile(path)) {
        return std::nullopt;
    }
    // The path may have become a pipe since the check; without O_NONBLOCK, opening it would wait
    // for a writer.
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0) {
        return std::nullopt;
    }
    std::string text(maxBytes, '\0');
    std::size_t have = 0;
    while (have < text.size()) {
        const ssize_t n = ::read(fd, text.data() + have, text.size() - have);
        if (n < 0 && errno == EINTR) {
            continue;
        }
        if (n <= 0) {
            break;
        }
        have += static_cast<std::size_t>(n);
        if (enough && enough(std::string_view(text.data(), have))) {
            break;
        }
    }
    ::close(fd);
    text.resize(have);
    return text;
}

std::string OpenForChildren(const std::string& path) {
    // No O_CLOEXEC here: the descriptor must survive exec for a child to find it under that
    // number.
    const int fd = ::open(path.c_str(), O_RDONLY);
    return fd < 0 ? std::string() : "/dev/fd/" + std::to_string(fd);
}

void SetEnvironmentVariable(const std::string& name, const std::string& value) {
    ::setenv(name.c_str(), value.c_str(), 1);
}

void EnsureStandardStreams() {
    // open gives the lowest free number, so going upwards fills each gap: with 0 and 2 closed, the
    // first call returns 0 and the second 2.
    for (int fd = 0; fd < 3; ++fd) {
        if (::fcntl(fd, F_GETFD) < 0) {
            ::open("/dev/null", O_RDWR);
        }
    }
}

// fsync reaches only what the kernel already has, so the stdio buffers are flushed first.
void SyncStandardStreams() {
    ::fflush(stdout);
    ::fflush(stderr);
    ::fsync(STDOUT_FILENO);
    ::fsync(STDERR_FILENO);
}

bool RedirectStandardStreams(const std::string& outPath, const std::string& errPath) {
    const int flags = O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC;
    const int out = ::open(outPath.c_str(), flags, 0644);
    const int err = out < 0 ? -1 : ::open(errPath.c_str(), flags, 0644);
    const bool ok = err >= 0;
    // Both files are open before either stream changes. Flushing first sends buffered text to the
    // old target, and the copies dup2 makes lack close-on-exec, so children inherit them.
    if (ok) {
        ::fflush(stdout);
        ::fflush(stderr);
        ::dup2(out, STDOUT_FILENO);
        ::dup2(err, STDERR_FILENO);
    }
    for (const int fd : {out, err}) {
        if (fd >= 0) {
            ::close(fd);
        }
    }
    return ok;
}
