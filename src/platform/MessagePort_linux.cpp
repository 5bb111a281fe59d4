/*
 * Carries small fixed-size messages from other processes to a window over a Unix datagram socket.
 * SocketPath turns the block name and window number into one file path, so that Bind on the
 * receiving side and PostPortMessage on the sending side meet without further agreement. The
 * receiver binds, waits with WaitReadable or on the descriptor, then empties the queue with Drain.
 * SweepStale probes leftover socket files and unlinks those that refuse a connection.
 */
#include <dirent.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "MessagePort.h"
#include "PrivateFolders.h"

std::string MessagePort::SocketPath(std::string_view blockName, int32_t window) {
    const std::string runtime = GetRuntimeFolder();
    if (runtime.empty()) {
        return {};
    }
    // A hash keeps the path within the socket address limit whatever the name's length.
    char name[64];
    // SweepStale finds these files by the "port-" prefix, so the two must change together. The
    // longest name, 5 + 16 + 1 + 11 characters, fits the buffer.
    std::snprintf(name, sizeof name, "port-%016llx-%d",
                  static_cast<unsigned long long>(NameHash(blockName)), static_cast<int>(window));
    return runtime + name;
}

int MessagePort::SweepStale() {
    const std::string runtime = GetRuntimeFolder();
    DIR* dir = runtime.empty() ? nullptr : ::opendir(runtime.c_str());
    if (dir == nullptr) {
        return 0;
    }
    int swept = 0;
    while (const dirent* entry = ::readdir(dir)) {
        const std::string path = runtime + entry->d_name;
        struct stat st {};
        sockaddr_un addr{};
        if (std::strncmp(entry->d_name, "port-", 5) != 0 || ::lstat(path.c_str(), &st) != 0 ||
            !S_ISSOCK(st.st_mode) || st.st_uid != ::geteuid() || !MakeSocketAddress(path, &addr)) {
            continue;
        }
        // A datagram socket that nobody has bound any more refuses; a live one says nothing.
        const int fd = ::socket(AF_UNIX, SOCK_DGRAM | SOCK_CLOEXEC, 0);
        if (fd < 0) {
            break;
        }
        // Only ECONNREFUSED leads to the unlink; a connect that fails for another reason leaves
        // the file in place.
        if (::connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0 &&
            errno == ECONNREFUSED && ::unlink(path.c_str()) == 0) {
            ++swept;
        }
        ::close(fd);
    }
    ::closedir(dir);
    return swept;
}

bool MessagePort::Bind(std::string_view blockName, int32_t window) {
    Close();
    const int fd = ::socket(AF_UNIX, SOCK_DGRAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
    if (fd < 0) {
        return false;
    }
    // Set before the bind, so that even the first datagram carries its sender's credentials; Drain
    // drops a message that comes without them.
    const int on = 1;
    ::setsockopt(fd, SOL_SOCKET, SO_PASSCRED, &on, sizeof on);
    if (!file_.Bind(fd, SocketPath(blockName, window))) {
        ::close(fd);
        return false;
    }
    fd_ = fd;
    return true;
}

void MessagePort::Close() {
    // An object that holds no bound socket leaves the file alone.
    if (fd_ >= 0) {
        ::close(fd_);
        file_.Remove();
    }
    fd_ = -1;
}

bool MessagePort::WaitReadable(int timeoutMs) const {
    if (fd_ < 0) {
        return false;
    }
    pollfd p{fd_, POLLIN, 0};
    int rc;
    do {
        rc = ::poll(&p, 1, timeoutMs);
    } while (rc < 0 && errno == EINTR);
    return rc > 0 && (p.revents & POLLIN) != 0;
}

std::vector<PortMessage> MessagePort::Drain() {
    std::vector<PortMessage> messages;
    while (fd_ >= 0) {
        int32_t data[3];
        alignas(cmsghdr) char control[CMSG_SPACE(sizeof(ucred))];
        iovec iov{data, sizeof data};
        // Built afresh for each datagram, because recvmsg overwrites the header's lengths.
        msghdr msg{};
        msg.msg_iov = &iov;
        msg.msg_iovlen = 1;
        msg.msg_control = control;
        msg.msg_controllen = sizeof control;
        const ssize_t n = ::recvmsg(fd_, &msg, MSG_DONTWAIT);
        // An empty queue ends the loop here with EAGAIN. A zero-length datagram gives n == 0,
        // which is no end: it fails the size test below and reading goes on.
        if (n < 0) {
            if (errno == EINTR) {
                continue;
            }
            break;
        }
        bool sameUser = false;
        for (cmsghdr* c = CMSG_FIRSTHDR(&msg); c != nullptr; c = CMSG_NXTHDR(&msg, c)) {
            if (c->cmsg_level == SOL_SOCKET && c->cmsg_type == SCM_CREDENTIALS) {
                ucred cred{};
                std::memcpy(&cred, CMSG_DATA(c), sizeof cred);
                sameUser = cred.uid == ::geteuid();
            }
        }
        if (n == static_cast<ssize_t>(sizeof data) && sameUser) {
            messages.push_back({static_cast<uint32_t>(data[0]), data[1], data[2]});
        }
    }
    return messages;
}

bool PostPortMessage(std::string_view blockName, int32_t window, PortMessage message) {
    sockaddr_un addr{};
    if (!MakeSocketAddress(MessagePort::SocketPath(blockName, window), &addr)) {
        return false;
    }
    const int fd = ::socket(AF_UNIX, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    if (fd < 0) {
        return false;
    }
    // The order must match what Drain unpacks. Casting message to signed here and back there keeps
    // its bits, so 0x80000001 arrives unchanged. With MSG_DONTWAIT a full queue makes the post
    // fail instead of blocking the tool.
    const int32_t data[3] = {static_cast<int32_t>(message.message), message.wParam, message.lParam};
    const bool ok =
        ::sendto(fd, data, sizeof data, MSG_DONTWAIT, reinterpret_cast<sockaddr*>(&addr),
                 sizeof addr) == static_cast<ssize_t>(sizeof data);
    ::close(fd);
    return ok;
}
