/*
 * Passes file names from a second process to the running one over a Unix stream socket. The sender
 * connects, writes the encoded list and shuts down its writing side; the listener reads to that
 * end, decodes the list and answers with one byte, without which the sender reports failure. The
 * sockets are non-blocking, and each side measures its whole exchange against one deadline, so a
 * stalled peer cannot hold it up.
 */
#include <poll.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstring>

#include "FileHandOver.h"
#include "FileList.h"
#include "PrivateFolders.h"

namespace {

using Clock = std::chrono::steady_clock;

// Part of the protocol: sender and listener are separate processes and must agree on it.
constexpr char kConfirmed = 'y';

// The kernel supplies these credentials, so the peer cannot state a user of its own choosing. Any
// failure to read them counts as a stranger.
bool PeerIsThisUser(int fd) {
    ucred cred{};
    socklen_t size = sizeof cred;
    return ::getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &cred, &size) == 0 && size == sizeof cred &&
           cred.uid == ::geteuid();
}

// Milliseconds left until the deadline, 0 once it has passed.
int MsLeft(Clock::time_point deadline) {
    const auto left =
        std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
    return left > 0 ? static_cast<int>(left) : 0;
}

// Waits for the events on fd until the deadline; false when they did not come.
bool WaitFor(int fd, short events, Clock::time_point deadline) {
    pollfd p{fd, events, 0};
    int rc;
    do {
        // The time left is worked out anew on each round, so repeated signals cannot stretch the
        // wait.
        rc = ::poll(&p, 1, MsLeft(deadline));
    } while (rc < 0 && errno == EINTR);
    // A hang-up or an error counts as ready too: the caller's next send or recv then reports it at
    // once instead of waiting out the deadline.
    return rc > 0 && (p.revents & (events | POLLHUP | POLLERR)) != 0;
}

// The socket may accept only part: if it takes 60 of 100 bytes, the loop goes on with the other
// 40. An empty view succeeds without sending.
bool SendAll(int fd, std::string_view bytes, Clock::time_point deadline) {
    while (!bytes.empty()) {
        // MSG_NOSIGNAL turns a vanished peer into an error return; otherwise SIGPIPE would by
        // default end the process.
        const ssize_t n = ::send(fd, bytes.data(), bytes.size(), MSG_NOSIGNAL | MSG_DONTWAIT);
        if (n > 0) {
            bytes.remove_prefix(static_cast<std::size_t>(n));
        } else if (n < 0 && errno == EINTR) {
            continue;
        } else if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
            if (!WaitFor(fd, POLLOUT, deadline)) {
                return false;
            }
        } else {
            return false;
        }
    }
    return true;
}

// Everything up to the end of the sender's stream; nothing past the deadline or the size cap.
std::optional<std::string> ReceiveAll(int fd, Clock::time_point deadline) {
    std::string bytes;
    char chunk[65536];
    for (;;) {
        const ssize_t n = ::recv(fd, chunk, sizeof chunk, MSG_DONTWAIT);
        // Zero means the sender has shut down its writing side, the only sign that the list is
        // complete.
        if (n == 0) {
            return bytes;
        }
        if (n > 0) {
            // Checked before appending, so the buffer never grows past the cap however much a peer
            // sends.
            if (bytes.size() + static_cast<std::size_t>(n) > kMaxFileListBytes) {
                return std::nullopt;
            }
            bytes.append(chunk, static_cast<std::size_t>(n));
        } else if (errno == EINTR) {
            continue;
        } else if (errno != EAGAIN && errno != EWOULDBLOCK) {
            return std::nullopt;
        } else if (!WaitFor(fd, POLLIN, deadline)) {
            return std::nullopt;
        }
    }
}

}  // namespace

std::string FileHandOverListener::SocketPath(std::string_view appName) {
    const std::string runtime = GetRuntimeFolder();
    if (runtime.empty()) {
        return {};
    }
    // The name as the lock file has it; a hash where that passes the socket address limit.
    std::string path = runtime + "files-" + EncodeFileNameComponent(appName);
    // The comparison leaves room for the closing NUL: sun_path has 108 bytes on Linux, so 107
    // characters still fit and 108 switch to the hash. The '~' keeps hashed names apart from the
    // "files-" ones.
    if (path.size() >= sizeof(sockaddr_un::sun_path)) {
        char name[40];
        std::snprintf(name, sizeof name, "files~%016llx",
                      static_cast<unsigned long long>(NameHash(appName)));
        path = runtime + name;
    }
    return path;
}

bool FileHandOverListener::Listen(std::string_view appName) {
    Close();
    const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
    if (fd < 0) {
        return false;
    }
    // Only the instance lock's holder listens, so a socket file found is a crashed one's.
    if (!file_.Bind(fd, SocketPath(appName)) || ::listen(fd, 8) != 0) {
        file_.Remove();
        ::close(fd);
        return false;
    }
    // Stored only after bind and listen succeeded, so fd() stays -1 after a failure.
    fd_ = fd;
    return true;
}

void FileHandOverListener::Close() {
    if (fd_ >= 0) {
        ::close(fd_);
        file_.Remove();
    }
    fd_ = -1;
}

// Does not wait for a sender to appear; timeoutMs covers only receiving the list and confirming
// it, once a connection has been taken.
std::optional<std::vector<std::string>> FileHandOverListener::Accept(int timeoutMs) {
    if (fd_ < 0) {
        return std::nullopt;
    }
    int peer;
    do {
        peer = ::accept4(fd_, nullptr, nullptr, SOCK_CLOEXEC | SOCK_NONBLOCK);
    } while (peer < 0 && errno == EINTR);
    if (peer < 0) {
        return std::nullopt;
    }
    std::optional<std::vector<std::string>> files;
    // A stranger's connection is closed with nothing read, and it gets no confirmation.
    if (PeerIsThisUser(peer)) {
        const auto deadline = Clock::now() + std::chrono::milliseconds(timeoutMs);
        if (const auto bytes = ReceiveAll(peer, deadline)) {
            files = DecodeFileList(*bytes);
        }
        // A list that could not be confirmed is dropped, because the sender will report failure;
        // keeping it could have both processes act on the same files. An empty list is still a
        // list and is confirmed.
        if (files && !SendAll(peer, std::string_view(&kConfirmed, 1), deadline)) {
            files.reset();
        }
    }
    ::close(peer);
    return files;
}

bool HandOverFilesTo(const std::string& socketPath, const std::vector<std::string>& files,
                     int timeoutMs) {
    const std::optional<std::string> bytes = EncodeFileList(files);
    sockaddr_un addr{};
    if (!bytes || !MakeSocketAddress(socketPath, &addr)) {
        return false;
    }
    const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
    if (fd < 0) {
        return false;
    }
    // Shared by sending and waiting for the answer. The SHUT_WR below is what lets ReceiveAll
    // finish; without it both ends would wait for each other until time ran out.
    const auto deadline = Clock::now() + std::chrono::milliseconds(timeoutMs);
    // Non-blocking: a full backlog fails at once instead of hanging.
    bool ok = ::connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) == 0 &&
              PeerIsThisUser(fd) && SendAll(fd, *bytes, deadline) && ::shutdown(fd, SHUT_WR) == 0;
    if (ok) {
        char answer = 0;
        // Stays -1 when no answer comes in time, which makes the result false.
        ssize_t n = -1;
        while (WaitFor(fd, POLLIN, deadline)) {
            n = ::recv(fd, &answer, 1, MSG_DONTWAIT);
            // Zero ends the loop as well: the listener closed without confirming. Only an
            // interrupted or premature read is tried again.
            if (n >= 0 || (errno != EINTR && errno != EAGAIN)) {
                break;
            }
        }
        ok = n == 1 && answer == kConfirmed;
    }
    ::close(fd);
    return ok;
}

bool HandOverFiles(std::string_view appName, const std::vector<std::string>& files, int timeoutMs) {
    return HandOverFilesTo(FileHandOverListener::SocketPath(appName), files, timeoutMs);
}
