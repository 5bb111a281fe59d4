/*
 * Binds a Unix socket to a file and later removes that file if it is still the same one. Bind
 * records the device and inode that Remove compares; there is no destructor, so the owner has to
 * call Remove.
 */
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <cstring>

#include "SocketFile.h"

// The path needs room for its ending zero: with the 108 bytes Linux gives sun_path, 107 characters
// fit.
bool MakeSocketAddress(const std::string& path, sockaddr_un* addr) {
    if (path.empty() || path.size() >= sizeof(addr->sun_path)) {
        return false;
    }
    std::memset(addr, 0, sizeof *addr);
    addr->sun_family = AF_UNIX;
    std::memcpy(addr->sun_path, path.c_str(), path.size() + 1);
    return true;
}

bool SocketFile::Bind(int fd, const std::string& path) {
    Remove();
    sockaddr_un addr{};
    if (!MakeSocketAddress(path, &addr)) {
        return false;
    }
    ::unlink(path.c_str());
    if (::bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0) {
        return false;
    }
    ::chmod(path.c_str(), 0600);
    struct stat st {};
    ::stat(path.c_str(), &st);
    path_ = path;
    device_ = st.st_dev;
    inode_ = st.st_ino;
    return true;
}

void SocketFile::Remove() {
    struct stat st {};
    if (!path_.empty() && ::stat(path_.c_str(), &st) == 0 && st.st_dev == device_ &&
        st.st_ino == inode_) {
        ::unlink(path_.c_str());
    }
    path_.clear();
}
