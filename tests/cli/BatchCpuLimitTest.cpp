/*
 * Runs real shell workers under a LocalLauncher and checks how a BatchCpuLimit pauses and resumes
 * them. The fixture writes the worker script, and the tests start three copies and drive them as a
 * coordinator would: Step on the limit, then Poll on the launcher for no longer than the limit
 * allows. One test compares the processor time used with and without a limit, the other looks in
 * the process list for what stands stopped. The launcher must outlive the limit that refers to it,
 * and the limit is let go before the workers are told to stop.
 */
#include "cli/BatchCpuLimit.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <chrono>
#include <csignal>
#include <map>
#include <memory>
#include <thread>

#include "cli/LocalLauncher.h"
#include "platform/ProcessTimes.h"
#include "support/Processes.h"
#include "support/TempDir.h"

namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

constexpr int kWorkers = 3;

class BatchCpuLimitTest : public ::testing::Test {
protected:
    TempDir dir;
    std::string worker = dir / "worker";
    std::map<int, int> ends;
    WorkerEvents events;

    // The shell leads the session and only waits, while its background loop burns the processor.
    // On INT it kills the loop and exits with 130, which the tests later look for in ends.
    void SetUp() override {
        // As a real worker, the session's leader waits while its tool works.
        WriteFile(worker,
                  "#!/bin/sh\n(while :; do :; done) &\nbusy=$!\n"
                  "trap 'kill $busy; exit 130' INT\nwait\n");
        ::chmod(worker.c_str(), 0700);
        events.ended = [this](int i, int code, const std::string&) { ends[i] = code; };
    }
    std::unique_ptr<LocalLauncher> StartBusyWorkers() {
        auto launcher = std::make_unique<LocalLauncher>(kWorkers);
        std::vector<WorkerTask> tasks;
        for (int i = 0; i < kWorkers; ++i) {
            tasks.push_back({i, {}});
        }
        std::string error;
        // EXPECT rather than ASSERT, because an ASSERT can only be used in a function that returns
        // void.
        EXPECT_TRUE(launcher->Start(worker, std::move(tasks), &error)) << error;
        return launcher;
    }
    // The coordinator's loop for a while: the processor time all the workers used per second.
    double Rate(LocalLauncher& launcher, BatchCpuLimit& limit, Clock::duration length) {
        // The total keeps state between updates, so one object serves the whole measurement and
        // the result is the difference between its last and first readings. Three seconds of
        // processor time within 1.5 s give 2.0, so a rate above 1 is normal with several cores.
        SessionCpuTotal total;
        const auto used = [&] { return total.Update(SessionCpuTimes(launcher.Sessions())); };
        const auto start = Clock::now();
        const auto startCpu = used();
        while (Clock::now() - start < length) {
            // Step comes first so that WaitMs answers for the state just entered; a longer Poll
            // would overrun the next pause or resume.
            limit.Step();
            launcher.Poll(limit.WaitMs(100), events);
        }
        const double wall = std::chrono::duration<double>(Clock::now() - start).count();
        return std::chrono::duration<double>(used() - startCpu).count() / wall;
    }
    void StopAndCollect(LocalLauncher& launcher) {
        // Exit codes reach ends only through Poll, so polling goes on until it returns false, or
        // for 10 s if a worker hangs.
        launcher.StopAll(false);
        const auto end = Clock::now() + 10s;
        while (launcher.Poll(50, events) && Clock::now() < end) {
        }
    }
    // The workers' processes that stand stopped now.
    static std::vector<ProcessEntry> Stopped(const std::vector<int>& sessions) {
        std::vector<ProcessEntry> stopped;
        for (const ProcessEntry& p : ListProcesses()) {
            // State T is a process stopped by a signal. The session test keeps out stopped
            // processes that belong to others on the same machine.
            if (p.state == 'T' &&
                std::find(sessions.begin(), sessions.end(), p.session) != sessions.end()) {
                stopped.push_back(p);
            }
        }
        return stopped;
    }
    // Those still stopped after a short while for a resume to land.
    static std::vector<ProcessEntry> StillStopped(const std::vector<int>& sessions) {
        const auto end = Clock::now() + 1s;
        std::vector<ProcessEntry> stopped = Stopped(sessions);
        while (!stopped.empty() && Clock::now() < end) {
            std::this_thread::sleep_for(10ms);
            stopped = Stopped(sessions);
        }
        return stopped;
    }
};

// 70 % of what the same workers use at full speed, measured here, the machine being shared.
TEST_F(BatchCpuLimitTest, HoldsTheWholeBatchToItsShare) {
    double full = 0;
    {
        // The block destroys the first launcher before the second set of workers starts, so the
        // two measurements never compete for the processor.
        auto launcher = StartBusyWorkers();
        BatchCpuLimit none(0, *launcher);
        full = Rate(*launcher, none, 1500ms);
        StopAndCollect(*launcher);
    }
    auto launcher = StartBusyWorkers();
    BatchCpuLimit limit(2, *launcher);
    const double held = Rate(*launcher, limit, 3s);
    // Release comes before the stop: a process standing stopped does not act on an ordinary kill
    // until it is continued.
    limit.Release();
    StopAndCollect(*launcher);
    RecordProperty("share", std::to_string(held / full));
    ASSERT_GT(full, 0.5);
    EXPECT_LT(held / full, 0.85) << held << " of " << full;
    EXPECT_GT(held / full, 0.4) << held << " of " << full;
}

// A stop that comes while the batch stands paused, or the limit's end, leaves nothing stopped,
// and the workers hear the stop.
TEST_F(BatchCpuLimitTest, NothingStaysStoppedAfterAPause) {
    // Both ways out of a pause get fresh workers and an emptied ends, so codes of the first round
    // cannot satisfy the second.
    for (const bool destroyed : {false, true}) {
        SCOPED_TRACE(destroyed ? "limit destroyed" : "limit released");
        ends.clear();
        auto launcher = StartBusyWorkers();
        auto limit = std::make_unique<BatchCpuLimit>(2, *launcher);
        const auto end = Clock::now() + 5s;
        while (!limit->paused() && Clock::now() < end) {
            limit->Step();
            launcher->Poll(limit->WaitMs(100), events);
        }
        ASSERT_TRUE(limit->paused());
        const std::vector<int> sessions = launcher->Sessions();
        ASSERT_EQ(sessions.size(), static_cast<std::size_t>(kWorkers));
        const std::vector<ProcessEntry> paused = Stopped(sessions);
        // One stopped process for each session is the busy loop; the shell leading it, whose pid
        // equals the session id, must not be among them.
        EXPECT_EQ(paused.size(), sessions.size()) << Describe(paused);
        for (const ProcessEntry& p : paused) {
            // The worker itself stays awake to hear a stop whatever becomes of its coordinator.
            EXPECT_NE(p.pid, p.session) << Describe(paused);
        }
        if (destroyed) {
            limit.reset();
        } else {
            limit->Release();
            EXPECT_FALSE(limit->paused());
        }
        const std::vector<ProcessEntry> stopped = StillStopped(sessions);
        EXPECT_TRUE(stopped.empty()) << Describe(stopped);
        StopAndCollect(*launcher);
        EXPECT_EQ(ends.size(), static_cast<std::size_t>(kWorkers));
        for (const auto& [index, code] : ends) {
            // 128 + 2 is the 130 of the script's trap, so the worker ended by its own handler.
            EXPECT_EQ(code, 128 + SIGINT) << index;
        }
    }
}

}  // namespace
