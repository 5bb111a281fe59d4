/*
 * Tests how a list of file names passes from a sender to a listening window over a Unix socket.
 * The fixture gives each test a private runtime folder and a listener. A sender waits for the
 * listener's answer, so where both sides take part it runs on another thread or in a forked child,
 * while the test waits with Readable and then calls Accept. The two tests that involve another
 * user need root, and their children report through exit codes: 0 for the expected outcome, 20
 * when the user could not be changed.
 */
#include "platform/FileHandOver.h"

#include <gtest/gtest.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstring>
#include <future>
#include <string>
#include <vector>

#include "ChildProcess.h"
#include "platform/FileList.h"
#include "support/TempDir.h"

namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;
using Names = std::vector<std::string>;

// A timeout of 0 only asks. poll also reports a hang-up, so a peer that closes wakes the caller,
// whose recv then returns 0. A timeout and a poll error both give false.
bool Readable(int fd, int timeoutMs) {
    pollfd p{fd, POLLIN, 0};
    return ::poll(&p, 1, timeoutMs) == 1;
}

// The lambda copies its arguments, since the caller's temporaries are gone while the thread still
// runs. Keep the returned future in a variable: its destructor waits for the send to end, which
// would come before the test reaches Accept.
std::future<bool> SendLater(const std::string& appName, const Names& files, int timeoutMs) {
    return std::async(std::launch::async, [=] { return HandOverFiles(appName, files, timeoutMs); });
}

// A raw sender that skips every check of its own: what a hostile peer would do. Returns what the
// listener answered, empty when it closed without a word.
std::string SendRaw(const std::string& path, const std::string& bytes) {
    const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_un addr{};
    addr.sun_family = AF_UNIX;
    std::strncpy(addr.sun_path, path.c_str(), sizeof addr.sun_path - 1);
    std::string answer;
    if (::connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) == 0) {
        (void)!::send(fd, bytes.data(), bytes.size(), MSG_NOSIGNAL);
        ::shutdown(fd, SHUT_WR);
        // SHUT_WR marks the end of the bytes but leaves this side able to read. The loop ends when
        // the listener closes or stays silent for three seconds.
        char c;
        while (Readable(fd, 3000) && ::recv(fd, &c, 1, 0) == 1) {
            answer += c;
        }
    }
    ::close(fd);
    return answer;
}

// Whether other users may pass through every folder above this one.
bool ReachableByOthers(std::string folder) {
    // Each round cuts the last part off: "/tmp/abc/" gives "/tmp/" and then "/", where the loop
    // stops. The folder itself is not looked at, as the tests open that one themselves.
    while (folder.size() > 1) {
        folder = folder.substr(0, folder.find_last_of('/', folder.size() - 2) + 1);
        struct stat st {};
        if (::stat(folder.c_str(), &st) != 0 || (st.st_mode & S_IXOTH) == 0) {
            return false;
        }
    }
    return true;
}

// Every test gets its own private runtime folder, so no real window is ever reached.
class FileHandOverTest : public ::testing::Test {
protected:
    // The order of these members matters. The variable needs the folder's path, and destruction
    // runs backwards: the listener goes first, then the variable is put back, and the folder goes
    // last.
    TempDir runtime_;
    ScopedEnv xdg_{"XDG_RUNTIME_DIR", runtime_.path().c_str()};
    FileHandOverListener listener_;
};

TEST_F(FileHandOverTest, TheListArrivesWholeAndTheSenderKnows) {
    ASSERT_TRUE(listener_.Listen("Converter"));
    // A line break, bytes that are not UTF-8 and a percent escape must all arrive byte for byte,
    // neither split nor decoded.
    const Names files = {"/home/u/one.avi", "/home/u/two\nlines.avi", "/home/u/\xff\xfe.mpg",
                         "file:///home/u/a%20b.wmv"};
    auto sent = SendLater("Converter", files, 2000);
    ASSERT_TRUE(Readable(listener_.fd(), 2000));
    EXPECT_EQ(listener_.Accept(1000), files);
    EXPECT_TRUE(sent.get());
}

TEST_F(FileHandOverTest, NobodyListeningFailsAtOnce) {
    {
        // A socket file left by a window that crashed: nothing accepts on it.
        FileHandOverListener crashed;
        ASSERT_TRUE(crashed.Listen("Stale"));
        const std::string path = FileHandOverListener::SocketPath("Stale");
        // The second hard link keeps the socket file alive when Close removes its name. Renamed
        // back, it is a socket file that nobody listens on, so connecting is refused.
        ASSERT_EQ(::link(path.c_str(), (runtime_ / "keep").c_str()), 0);
        crashed.Close();
        ASSERT_EQ(::rename((runtime_ / "keep").c_str(), path.c_str()), 0);
    }
    ASSERT_TRUE(listener_.Listen("My Tool"));
    // The first name has no socket file and the second a dead one. The rest are near spellings of
    // "My Tool", which must not lead to the same socket. Failing within 500 ms of the 2000 allowed
    // shows that no timeout was waited out.
    for (const char* name : {"Converter", "Stale", "My_Tool", "my tool", "My%20Tool"}) {
        const auto start = Clock::now();
        EXPECT_FALSE(HandOverFiles(name, {"/a.avi"}, 2000)) << name;
        EXPECT_LT(Clock::now() - start, 500ms) << name;
    }
    EXPECT_FALSE(Readable(listener_.fd(), 0)) << "another name reached this listener";
}

TEST_F(FileHandOverTest, AListenerThatNeverAnswersIsGivenUpAfterTheTimeout) {
    // Nobody calls Accept, yet the connection succeeds because the kernel queues it; what runs out
    // is the wait for the answer.
    ASSERT_TRUE(listener_.Listen("Converter"));
    const auto start = Clock::now();
    EXPECT_FALSE(HandOverFiles("Converter", {"/a.avi"}, 300));
    const auto took = Clock::now() - start;
    EXPECT_GE(took, 250ms);
    EXPECT_LT(took, 1500ms);
}

TEST_F(FileHandOverTest, WhatIsNoListOrTooLargeIsNotTaken) {
    ASSERT_TRUE(listener_.Listen("Converter"));
    const std::string path = FileHandOverListener::SocketPath("Converter");
    const struct {
        const char* label;
        std::string bytes;
    } cases[] = {
        {"no closing NUL", "/a.avi"},
        {"past the cap", std::string(kMaxFileListBytes + 1, 'a')},
    };
    for (const auto& c : cases) {
        auto answer = std::async(std::launch::async, [&] { return SendRaw(path, c.bytes); });
        ASSERT_TRUE(Readable(listener_.fd(), 2000)) << c.label;
        EXPECT_FALSE(listener_.Accept(1000)) << c.label;
        EXPECT_EQ(answer.get(), "") << c.label;
    }
    // The sender refuses a list past the cap before it connects.
    EXPECT_FALSE(HandOverFiles("Converter", {std::string(kMaxFileListBytes, 'a')}, 2000));
    // The name alone fills the cap, so its closing NUL takes the list one byte past it. The send
    // has already returned, so a connection would be waiting by now and a timeout of 0 is enough.
    EXPECT_FALSE(Readable(listener_.fd(), 0));
}

TEST_F(FileHandOverTest, ClosingRemovesOnlyItsOwnSocketFile) {
    ASSERT_TRUE(listener_.Listen("Converter"));
    const std::string path = FileHandOverListener::SocketPath("Converter");
    // Listening under a name already in use takes the path over, so from here on the file belongs
    // to the newer listener and the older one must leave it alone.
    FileHandOverListener next;
    ASSERT_TRUE(next.Listen("Converter"));
    listener_.Close();
    struct stat st {};
    ASSERT_EQ(::stat(path.c_str(), &st), 0) << "the newer listener's file was removed";
    EXPECT_EQ(st.st_mode & 077, 0u);
    auto sent = SendLater("Converter", {"/a.avi"}, 2000);
    ASSERT_TRUE(Readable(next.fd(), 2000));
    EXPECT_EQ(next.Accept(1000), Names{"/a.avi"});
    EXPECT_TRUE(sent.get());
    next.Close();
    EXPECT_NE(::stat(path.c_str(), &st), 0);
}

TEST_F(FileHandOverTest, AnotherUserCannotHandFilesOver) {
    if (::geteuid() != 0) {
        GTEST_SKIP() << "needs root to start a process of another user";
    }
    // The child must pass through every parent folder as the other user. Otherwise its connection
    // would fail on a folder's mode and never reach the checks tested here.
    if (!ReachableByOthers(runtime_.path())) {
        GTEST_SKIP() << runtime_.path() << " is closed to other users";
    }
    ASSERT_TRUE(listener_.Listen("Converter"));
    const std::string path = FileHandOverListener::SocketPath("Converter");
    // Opened wide, so that only the credentials stand between the other user and the window.
    ASSERT_EQ(::chmod(runtime_.path().c_str(), 0711), 0);
    // Connecting to a Unix socket needs write permission on its file.
    ASSERT_EQ(::chmod(path.c_str(), 0666), 0);
    const uid_t nobody = 65534;
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        // The group changes first, because once the user id is given up the process may no longer
        // change its group.
        if (::setgid(nobody) != 0 || ::setuid(nobody) != 0) {
            ::_exit(20);
        }
        // The sender's own check refuses a window of another user...
        if (HandOverFilesTo(path, {"/a.avi"}, 1000)) {
            ::_exit(21);
        }
        // ...and the window refuses a sender of another user that skips it.
        ::_exit(SendRaw(path, *EncodeFileList({"/b.avi"})).empty() ? 0 : 22);
    }
    // Two connections arrive, one from HandOverFilesTo and one from SendRaw, and the window must
    // turn down both.
    for (int i = 0; i < 2; ++i) {
        ASSERT_TRUE(Readable(listener_.fd(), 3000)) << i;
        EXPECT_FALSE(listener_.Accept(1000)) << i;
    }
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    ::chmod(runtime_.path().c_str(), 0700);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0);
}

TEST_F(FileHandOverTest, NoFileNameGoesToAWindowOfAnotherUser) {
    if (::geteuid() != 0) {
        GTEST_SKIP() << "needs root to start a process of another user";
    }
    if (!ReachableByOthers(runtime_.path())) {
        GTEST_SKIP() << runtime_.path() << " is closed to other users";
    }
    // A listener of another user that takes anything and confirms it.
    const uid_t nobody = 65534;
    // Owned by the other user, so that the child can create its socket there after giving up root.
    const std::string folder = runtime_ / "other";
    ASSERT_EQ(::mkdir(folder.c_str(), 0700), 0);
    ASSERT_EQ(::chown(folder.c_str(), nobody, nobody), 0);
    ASSERT_EQ(::chmod(runtime_.path().c_str(), 0711), 0);
    const std::string path = folder + "/files";
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        if (::setgid(nobody) != 0 || ::setuid(nobody) != 0) {
            ::_exit(20);
        }
        const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_un addr{};
        addr.sun_family = AF_UNIX;
        std::strncpy(addr.sun_path, path.c_str(), sizeof addr.sun_path - 1);
        if (::bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0 ||
            ::listen(fd, 1) != 0 || !Readable(fd, 5000)) {
            ::_exit(21);
        }
        const int peer = ::accept(fd, nullptr, nullptr);
        std::size_t got = 0;
        char buffer[256];
        // Counts what arrives until the sender closes or stays silent for three seconds. Exit code
        // 22 means that at least one byte came through.
        for (ssize_t n; Readable(peer, 3000) && (n = ::recv(peer, buffer, sizeof buffer, 0)) > 0;) {
            got += static_cast<std::size_t>(n);
        }
        (void)!::send(peer, "y", 1, MSG_NOSIGNAL);
        ::_exit(got == 0 ? 0 : 22);
    }
    struct stat st {};
    // Waits up to 300 times 10 ms, three seconds in all, for the child to create its socket file.
    for (int i = 0; i < 300 && ::stat(path.c_str(), &st) != 0; ++i) {
        ::usleep(10000);
    }
    // The peer would confirm anything, so a false here has to come from the sender's own side.
    EXPECT_FALSE(HandOverFilesTo(path, {"/home/u/secret.avi"}, 1000));
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    ::chmod(runtime_.path().c_str(), 0700);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0) << "22: the other user read the names";
}

}  // namespace
