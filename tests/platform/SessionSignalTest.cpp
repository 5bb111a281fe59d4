/*
 * Checks that processor times and pause or resume signals cover a whole session, including a
 * process that has moved to a group of its own. The fixture forks a leader, which opens the
 * session and forks a second busy process, then sends that one's pid back through a pipe. The
 * tests poll with deadlines, since scheduling decides when times grow and states change. A last
 * test builds its own session to tell a parent's time from that of a child it has waited for.
 */
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <ctime>
#include <thread>

#include "platform/Process.h"
#include "platform/ProcessTimes.h"
#include "support/Processes.h"

namespace {

using namespace std::chrono_literals;

// The volatile counter keeps the compiler from dropping the loop, and being unsigned it may wrap
// round freely.
[[noreturn]] void Spin() {
    volatile unsigned n = 0;
    for (;;) {
        n = n + 1;
    }
}

// A session of two busy processes: its leader, and a grandchild of this test in a group of its
// own, as the engine puts its encoder.
class BusySession : public ::testing::Test {
protected:
    int leader = -1;
    int grandchild = -1;

    void SetUp() override {
        int ready[2];
        ASSERT_EQ(::pipe(ready), 0);
        leader = ::fork();
        ASSERT_GE(leader, 0);
        if (leader == 0) {
            ::setsid();
            const int inner = ::fork();
            if (inner == 0) {
                ::setpgid(0, 0);
                Spin();
            }
            // Written after setsid, so once SetUp has read the pid the session exists under the
            // leader's pid. A failed fork sends -1, which SetUp refuses.
            [[maybe_unused]] const ssize_t w = ::write(ready[1], &inner, sizeof inner);
            Spin();
        }
        ::close(ready[1]);
        ASSERT_EQ(::read(ready[0], &grandchild, sizeof grandchild),
                  static_cast<ssize_t>(sizeof grandchild));
        ::close(ready[0]);
        ASSERT_GT(grandchild, 0);
    }
    void TearDown() override {
        // The -1 of a process that never started must not reach kill, where it means every process
        // the user may signal. Only the leader is waited for, as the grandchild is not this
        // process's own child. SIGKILL ends stopped processes too, so a test may fail while the
        // session is paused.
        if (grandchild > 0) {
            ::kill(grandchild, SIGKILL);
        }
        if (leader > 0) {
            ::kill(leader, SIGKILL);
            ::waitpid(leader, nullptr, 0);
        }
    }
    char State(int pid) const {
        for (const ProcessEntry& p : ListProcesses()) {
            if (p.pid == pid) {
                return p.state;
            }
        }
        return '?';
    }
    // Waits a while for the process to reach (or leave) the stopped state.
    bool BecomesStopped(int pid, bool stopped) const {
        const auto end = std::chrono::steady_clock::now() + 3s;
        while (std::chrono::steady_clock::now() < end) {
            // Comparing the two truth values serves both directions. A pid no longer listed has
            // state '?', which counts as not stopped.
            if ((State(pid) == 'T') == stopped) {
                return true;
            }
            std::this_thread::sleep_for(10ms);
        }
        return false;
    }
};

TEST_F(BusySession, EveryMemberIsFoundWithItsProcessorTime) {
    const auto end = std::chrono::steady_clock::now() + 5s;
    std::vector<ProcessCpuTime> members;
    bool bothBusy = false;
    while (!bothBusy && std::chrono::steady_clock::now() < end) {
        std::this_thread::sleep_for(20ms);
        members = SessionCpuTimes(leader);
        // The size is tested as well, because all_of is true for an empty list.
        bothBusy = members.size() == 2 && std::all_of(members.begin(), members.end(),
                                                      [](auto& m) { return m.used >= 50ms; });
    }
    ASSERT_EQ(members.size(), 2u);
    // Sorted, so that the test does not depend on the order in which members are listed.
    std::vector<int> pids{members[0].pid, members[1].pid};
    std::sort(pids.begin(), pids.end());
    EXPECT_EQ(pids, (std::vector<int>{std::min(leader, grandchild), std::max(leader, grandchild)}));
    EXPECT_TRUE(bothBusy);
    // The group holds the leader alone; a session that is not there, nothing.
    EXPECT_EQ(GroupCpuTimes(leader).size(), 1u);
    EXPECT_TRUE(SessionCpuTimes(-1).empty());
    // Zero must not be read as "the caller's own session", as getsid(0) would.
    EXPECT_TRUE(SessionCpuTimes(0).empty());
}

TEST_F(BusySession, PauseAndResumeReachTheGrandchildInItsOwnGroup) {
    SignalSession(leader, GroupSignal::Pause);
    EXPECT_TRUE(BecomesStopped(grandchild, true));
    EXPECT_TRUE(BecomesStopped(leader, true));
    // Stopped, they use no more processor time.
    std::this_thread::sleep_for(50ms);
    const std::vector<ProcessCpuTime> before = SessionCpuTimes(leader);
    // Long enough for a process still spinning to gain time that the comparison below would show.
    std::this_thread::sleep_for(200ms);
    const std::vector<ProcessCpuTime> after = SessionCpuTimes(leader);
    ASSERT_EQ(before.size(), after.size());
    for (std::size_t i = 0; i < before.size(); ++i) {
        EXPECT_EQ(before[i].used, after[i].used) << before[i].pid;
    }
    SignalSession(leader, GroupSignal::Resume);
    EXPECT_TRUE(BecomesStopped(grandchild, false));
    EXPECT_TRUE(BecomesStopped(leader, false));
}

// A child the leader collected was counted as a member while it lived: the leader's reading tells
// its time apart from the leader's own, so that a total can count it once.
TEST(SessionCpuTimes, ACollectedChildsTimeIsToldApartFromItsParentsOwn) {
    int ready[2];
    ASSERT_EQ(::pipe(ready), 0);
    const int leader = ::fork();
    ASSERT_GE(leader, 0);
    if (leader == 0) {
        ::setsid();
        const int child = ::fork();
        if (child == 0) {
            timespec used{};
            // Burns 0.4 s of processor time, not wall time, so a loaded machine only makes it take
            // longer. The seconds are tested too because tv_nsec starts again at 0 after each full
            // second.
            do {
                ::clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &used);
            } while (used.tv_sec == 0 && used.tv_nsec < 400000000);
            ::_exit(0);
        }
        ::waitpid(child, nullptr, 0);
        const char done = 1;
        // Sent after waitpid, when the child's time has already been added to the leader's
        // collected time. The leader then sleeps in pause, so its own time stays small.
        [[maybe_unused]] const ssize_t w = ::write(ready[1], &done, 1);
        ::pause();
        ::_exit(0);
    }
    ::close(ready[1]);
    char done = 0;
    EXPECT_EQ(::read(ready[0], &done, 1), 1);
    ::close(ready[0]);
    // Read before the kill, while the leader still has its times to show.
    const std::vector<ProcessCpuTime> members = SessionCpuTimes(leader);
    ::kill(leader, SIGKILL);
    ::waitpid(leader, nullptr, 0);
    ASSERT_EQ(members.size(), 1u);
    // The child used about 400 ms. If that were mixed into the leader's own time, `used` would
    // pass 200 ms; the 300 ms floor for `collected` leaves room for coarse clock ticks.
    EXPECT_LT(members[0].used, 200ms);
    EXPECT_GE(members[0].collected, 300ms);
    EXPECT_EQ(members[0].parent, ::getpid());
}

}  // namespace
