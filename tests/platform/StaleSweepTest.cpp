// What windows killed or logged out leave behind, swept by the next start: engine blocks nobody
// holds and port sockets nobody binds. What is alive, or not ours to judge, stays.
#include <gtest/gtest.h>
#include <poll.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <string>

#include "ChildProcess.h"
#include "platform/MessagePort.h"
#include "platform/SharedMemory.h"
#include "support/TempDir.h"

namespace {

bool Exists(const std::string& path) {
    // lstat looks at the name itself, so a link counts as existing even when its target is gone.
    struct stat st {};
    return ::lstat(path.c_str(), &st) == 0;
}

// The order of the members matters: xdg takes its value from runtime, so runtime must be built
// first. The pid in tag keeps block names apart between test runs, as /dev/shm is shared by the
// whole machine.
class StaleSweepTest : public ::testing::Test {
protected:
    TempDir runtime;
    ScopedEnv xdg{"XDG_RUNTIME_DIR", runtime.path().c_str()};
    const std::string tag = std::to_string(::getpid());
};

TEST_F(StaleSweepTest, BlocksWhoseCreatorIsGoneAreRemoved) {
    const std::string gone = "Sweep_gone_" + tag, alive = "Sweep_alive_" + tag;
    // _exit skips the destructor of left, so the block stays behind with a dead creator. The
    // return after it only gives the lambda its int type.
    ASSERT_EQ(RunInChild([&] {
                  SharedMemory left;
                  // Ends without closing, as a killed window does.
                  ::_exit(left.Create(gone, 0) == 1 ? 0 : 1);
                  return 1;
              }),
              0);
    const std::string gonePath = "/dev/shm" + SharedMemory::SystemName(gone);
    ASSERT_TRUE(Exists(gonePath));
    SharedMemory live;
    ASSERT_EQ(live.Create(alive, 0), 1);
    const std::string alivePath = "/dev/shm" + SharedMemory::SystemName(alive);
    // A byte to find again after the sweep, which shows that the live block kept its contents.
    static_cast<char*>(live.Data())[0] = 'x';

    // At least 1, not exactly 1: other runs may have left blocks in /dev/shm too. The port sweep
    // below can be exact because its folder is private to the test.
    EXPECT_GE(SharedMemory::SweepStale(), 1);
    EXPECT_FALSE(Exists(gonePath));
    EXPECT_TRUE(Exists(alivePath));
    SharedMemory tool;
    ASSERT_EQ(tool.Open(alive, 0), 1);
    EXPECT_EQ(static_cast<char*>(tool.Data())[0], 'x');
}

// Workers of a parallel batch start together, and each sweeps as it starts: a block another one
// is creating at that moment must reach the tool it was made for.
TEST_F(StaleSweepTest, ABlockBeingCreatedIsNeverSwept) {
    int stop[2];
    ASSERT_EQ(::pipe(stop), 0);
    const pid_t sweeper = ::fork();
    ASSERT_GE(sweeper, 0);
    if (sweeper == 0) {
        ::close(stop[1]);
        pollfd p{stop[0], POLLIN, 0};
        while (::poll(&p, 1, 0) == 0) {
            SharedMemory::SweepStale();
        }
        ::_exit(0);
    }
    ::close(stop[0]);
    int lost = 0, made = 0;
    const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(1500);
    while (std::chrono::steady_clock::now() < until && lost == 0) {
        const std::string name = "Sweep_new_" + tag + "_" + std::to_string(made++);
        SharedMemory window;
        if (window.Create(name, 0) != 1) {
            ADD_FAILURE() << window.error();
            break;
        }
        SharedMemory tool;
        lost += tool.Open(name, 0) == 1 ? 0 : 1;
    }
    ::close(stop[1]);
    int status = 0;
    ASSERT_EQ(::waitpid(sweeper, &status, 0), sweeper);
    EXPECT_EQ(lost, 0) << "a block was swept while its creator held it (" << made << " made)";
}

TEST_F(StaleSweepTest, PortSocketsNobodyBindsAreRemoved) {
    ASSERT_EQ(RunInChild([&] {
                  MessagePort left;
                  ::_exit(left.Bind("Sweep", 111) ? 0 : 1);
                  return 1;
              }),
              0);
    ASSERT_TRUE(Exists(MessagePort::SocketPath("Sweep", 111)));
    MessagePort live;
    ASSERT_TRUE(live.Bind("Sweep", 222));
    // Shares the "port-" start of its name but is a plain file, so it must be neither counted nor
    // removed.
    WriteFile(runtime / "port-not-a-socket", "kept");

    EXPECT_EQ(MessagePort::SweepStale(), 1);
    EXPECT_FALSE(Exists(MessagePort::SocketPath("Sweep", 111)));
    EXPECT_EQ(ReadFile(runtime / "port-not-a-socket"), "kept");
    // The surviving path alone would not prove much; a delivered message shows that the socket is
    // still bound.
    ASSERT_TRUE(PostPortMessage("Sweep", 222, {0x720, 1, 2}));
    ASSERT_TRUE(live.WaitReadable(1000));
    const auto messages = live.Drain();
    ASSERT_EQ(messages.size(), 1u);
    EXPECT_EQ(messages[0].lParam, 2);
}

}  // namespace
