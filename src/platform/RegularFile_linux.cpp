/*
 * Reads a whole file into memory only if it is a regular one within a size limit. The path is
 * checked by stat before it is opened, and the opened descriptor again by fstat, both through
 * Refusal. While reading, *why carries the state: the loop goes on as long as it is empty.
 */
#include "RegularFile.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace {

// Empty means accepted. A file of exactly limit bytes passes.
std::string Refusal(const std::string& path, const struct stat& st, std::size_t limit) {
    if (S_ISDIR(st.st_mode)) {
        return path + ": is a folder, not a file";
    }
    if (!S_ISREG(st.st_mode)) {
        return path + ": is not a regular file (a device, pipe or socket)";
    }
    if (static_cast<unsigned long long>(st.st_size) > limit) {
        return path + ": is too large (" + std::to_string(st.st_size) + " bytes, at most " +
               std::to_string(limit) + ")";
    }
    return {};
}

}  // namespace

std::string RegularFileRefusal(const std::string& path, std::size_t limit) {
    struct stat st {};
    if (::stat(path.c_str(), &st) != 0) {
        return path + ": " + std::strerror(errno);
    }
    return Refusal(path, st, limit);
}

bool ReadRegularFile(const std::string& path, std::string* bytes, std::string* why,
                     std::size_t limit) {
    bytes->clear();
    *why = RegularFileRefusal(path, limit);
    if (!why->empty()) {
        return false;
    }
    // Non-blocking: what was checked may have been swapped for a pipe since.
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY);
    if (fd < 0) {
        *why = path + ": " + std::strerror(errno);
        return false;
    }
    // This second check is about the file actually open, whatever the path names by now.
    struct stat st {};
    if (::fstat(fd, &st) != 0) {
        *why = path + ": " + std::strerror(errno);
    } else {
        *why = Refusal(path, st, limit);
    }
    char buffer[65536];
    // The size is checked before each append: with a limit of 100, 90 bytes held and 20 more read,
    // 110 is refused.
    while (why->empty()) {
        const ssize_t n = ::read(fd, buffer, sizeof buffer);
        if (n < 0 && errno == EINTR) {
            continue;
        }
        if (n < 0) {
            *why = path + ": " + std::strerror(errno);
        } else if (n == 0) {
            break;
        } else if (bytes->size() + static_cast<std::size_t>(n) > limit) {
            // Grown while being read.
            *why = path + ": is too large (more than " + std::to_string(limit) + " bytes)";
        } else {
            bytes->append(buffer, static_cast<std::size_t>(n));
        }
    }
    ::close(fd);
    // A file that failed halfway leaves no partial content behind.
    if (!why->empty()) {
        bytes->clear();
        return false;
    }
    return true;
}
