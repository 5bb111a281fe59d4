/*
 * Runs LocalLauncher on a small shell script and compares two records of each run: what the
 * launcher reports through its events, and what the script itself appends to a log file. SetUp
 * writes the script and wires the events to maps keyed by task index, so a test only has to build
 * tasks, call Start and then poll. Nothing is reported outside Poll, so a test that stops polling
 * sees no more lines or ends. The cases cover the limit on concurrent workers, both kinds of stop,
 * pipes held open by a child process and a program that cannot be started.
 */
#include "cli/LocalLauncher.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <map>
#include <sstream>

#include "support/TempDir.h"

namespace {

using namespace std::chrono_literals;

// A worker stand-in: logs its start and end, prints two lines (the last without a line break) and
// a warning on its error output, waits the milliseconds asked, ends with the code asked; an
// interrupt ends it with 130 as the batch mode does.
constexpr const char* kFakeWorker = R"(#!/bin/sh
log=$1; name=$2
trap 'echo "stop $name" >>"$log"; exit 130' INT
echo "start $name" >>"$log"
echo "hello from $name"
echo "warning from $name" >&2
printf 'last of %s' "$name"
# Short sleeps: an interrupt that comes as one starts is taken at the next.
n=$(($3 / 50))
while [ "$n" -gt 0 ]; do sleep 0.05; n=$((n - 1)); done
echo "end $name" >>"$log"
exit "$4"
)";

class LocalLauncherTest : public ::testing::Test {
protected:
    TempDir dir;
    std::string worker = dir / "worker";
    std::string log = dir / "log";
    std::map<int, std::vector<std::string>> lines, errorLines;
    std::map<int, std::pair<int, std::string>> ends;
    // Grows with each report, so an end told twice shows up here as an extra entry; ends would
    // just overwrite the first one.
    std::vector<int> endOrder;
    WorkerEvents events;

    void SetUp() override {
        WriteFile(worker, kFakeWorker);
        ::chmod(worker.c_str(), 0700);
        events.line = [this](int i, const std::string& l) { lines[i].push_back(l); };
        events.errorLine = [this](int i, const std::string& l) { errorLines[i].push_back(l); };
        events.ended = [this](int i, int code, const std::string& state) {
            ends[i] = {code, state};
            endOrder.push_back(i);
        };
    }
    // The script counts the seconds argument in milliseconds: it divides it by 50 and sleeps 0.05
    // s that many times. "300" gives 6 sleeps, about 0.3 s, and "0" gives none.
    WorkerTask Task(int index, const char* seconds, const char* code = "0") {
        return {index, {log, "w" + std::to_string(index), seconds, code}};
    }
    // Polls until every task is reported, or the time is up.
    void RunToEnd(WorkerLauncher& launcher, std::chrono::seconds limit = 20s) {
        const auto end = std::chrono::steady_clock::now() + limit;
        // Poll returns false once there is nothing left to report. The time limit keeps a launcher
        // that never finishes from looping here forever; the checks after the call then fail
        // instead.
        while (launcher.Poll(50, events) && std::chrono::steady_clock::now() < end) {
        }
    }
    std::vector<std::string> Log() const {
        std::istringstream in(ReadFile(log));
        std::vector<std::string> entries;
        for (std::string line; std::getline(in, line);) {
            entries.push_back(line);
        }
        return entries;
    }
};

TEST_F(LocalLauncherTest, RunsAtMostNAtOnceInListOrderAndTellsEveryLineAndEnd) {
    LocalLauncher launcher(2);
    std::vector<WorkerTask> tasks;
    for (int i = 0; i < 5; ++i) {
        tasks.push_back(Task(i, "300", i == 3 ? "1" : "0"));
    }
    std::string error;
    ASSERT_TRUE(launcher.Start(worker, std::move(tasks), &error)) << error;
    RunToEnd(launcher);
    int running = 0, most = 0;
    std::vector<std::string> started;
    // The scripts append to the log as they go, so its order shows the overlap: a start raises the
    // count, an end lowers it, and most keeps the peak.
    for (const std::string& entry : Log()) {
        if (entry.rfind("start ", 0) == 0) {
            started.push_back(entry.substr(6));
            most = std::max(most, ++running);
        } else if (entry.rfind("end ", 0) == 0) {
            --running;
        }
    }
    // Equality checks both sides: 3 would break the limit, and 1 would mean the workers ran one
    // after another.
    EXPECT_EQ(most, 2);
    EXPECT_EQ(started, (std::vector<std::string>{"w0", "w1", "w2", "w3", "w4"}));
    ASSERT_EQ(ends.size(), 5u);
    for (int i = 0; i < 5; ++i) {
        const std::string name = "w" + std::to_string(i);
        // The script prints its last line without a line break, so this also checks that the
        // remainder is delivered when the pipe closes.
        EXPECT_EQ(lines[i], (std::vector<std::string>{"hello from " + name, "last of " + name}));
        EXPECT_EQ(errorLines[i], std::vector<std::string>{"warning from " + name});
        EXPECT_EQ(ends[i].first, i == 3 ? 1 : 0) << name;
        EXPECT_EQ(ends[i].second, "") << name;
    }
    EXPECT_FALSE(launcher.Poll(0, events));  // every end was told once
    EXPECT_EQ(endOrder.size(), 5u);
}

TEST_F(LocalLauncherTest, AStopInterruptsTheRunningAndNeverStartsTheWaiting) {
    LocalLauncher launcher(2);
    std::string error;
    ASSERT_TRUE(
        launcher.Start(worker, {Task(0, "30000"), Task(1, "30000"), Task(2, "30000")}, &error));
    const auto until = std::chrono::steady_clock::now() + 10s;
    // The script sets its INT trap before it prints, so a first line from both workers proves that
    // the interrupt will meet the trap and give 130, not a plain death by signal.
    while ((lines[0].empty() || lines[1].empty()) && std::chrono::steady_clock::now() < until) {
        launcher.Poll(50, events);
    }
    ASSERT_FALSE(lines[1].empty());
    const auto stopped = std::chrono::steady_clock::now();
    launcher.StopAll(false);
    RunToEnd(launcher);
    EXPECT_LT(std::chrono::steady_clock::now() - stopped, 10s);
    EXPECT_EQ(ends[0].first, 130);
    EXPECT_EQ(ends[1].first, 130);
    // A task that never ran still gets its end, so the caller can account for every index it
    // passed in.
    EXPECT_EQ(ends[2], (std::pair<int, std::string>{-1, "not started"}));
    const std::vector<std::string> entries = Log();
    EXPECT_EQ(std::count(entries.begin(), entries.end(), "stop w0"), 1);
    EXPECT_EQ(std::find(entries.begin(), entries.end(), "start w2"), entries.end());
}

TEST_F(LocalLauncherTest, AStopAtOnceKillsAWorkerThatIgnoresInterrupts) {
    // The line "up" is printed after the trap is set, so once it arrives the interrupt is sure to
    // be ignored.
    WriteFile(worker, "#!/bin/sh\ntrap '' INT\necho up\nsleep 30\n");
    LocalLauncher launcher(1);
    std::string error;
    ASSERT_TRUE(launcher.Start(worker, {Task(0, "30000")}, &error));
    const auto until = std::chrono::steady_clock::now() + 10s;
    while (lines[0].empty() && std::chrono::steady_clock::now() < until) {
        launcher.Poll(50, events);
    }
    launcher.StopAll(false);
    launcher.Poll(300, events);
    EXPECT_TRUE(ends.empty());  // it took no notice
    launcher.StopAll(true);
    RunToEnd(launcher, 5s);
    ASSERT_EQ(ends.size(), 1u);
    // A death by signal is told in the shell's way, 128 plus the signal number: 137 for SIGKILL.
    EXPECT_EQ(ends[0].first, 128 + 9);
    EXPECT_EQ(ends[0].second, "ended by signal 9");
}

// What a worker left unfinished on either pipe is told before its end, which a tool of its that
// still holds the pipes does not hold back.
TEST_F(LocalLauncherTest, AWorkerEndIsToldWhileItsToolStillHoldsEitherPipe) {
    struct Case {
        const char* name;
        const char* script;
        std::vector<std::string> out, err;
    };
    const Case cases[] = {
        {"output held", "printf 'said' >&2\nsleep 30 2>/dev/null &\n", {}, {"said"}},
        {"error held", "printf 'done'\nsleep 30 >/dev/null &\n", {"done"}, {}},
    };
    const std::string toolPid = dir / "tool.pid";
    for (const Case& c : cases) {
        // The worker exits at once but leaves a 30 s sleep holding one of its pipes. A launcher
        // that waited for both pipes to close would need those 30 s and miss the 10 s bound below.
        // The script stores the sleep's process number for the cleanup.
        WriteFile(worker, std::string("#!/bin/sh\n") + c.script + "echo $! >'" + toolPid + "'\n");
        lines.clear();
        errorLines.clear();
        ends.clear();
        LocalLauncher launcher(1);
        std::string error;
        ASSERT_TRUE(launcher.Start(worker, {Task(0, "0")}, &error)) << error;
        const auto started = std::chrono::steady_clock::now();
        RunToEnd(launcher, 20s);
        EXPECT_LT(std::chrono::steady_clock::now() - started, 10s) << c.name;
        ASSERT_EQ(ends.size(), 1u) << c.name;
        EXPECT_EQ(ends[0].first, 0) << c.name;
        EXPECT_EQ(lines[0], c.out) << c.name;
        EXPECT_EQ(errorLines[0], c.err) << c.name;
        // Ends the sleep left behind. An empty file gives 0 from atoi, and kill with 0 would
        // signal the test's own process group, hence the check for a positive number.
        if (const int tool = std::atoi(ReadFile(toolPid).c_str()); tool > 0) {
            ::kill(tool, SIGKILL);
        }
    }
}

TEST_F(LocalLauncherTest, AWorkerThatCannotStartIsToldAsNeverRun) {
    LocalLauncher launcher(3);
    std::string error;
    // Start succeeds although the program does not exist; the failure arrives later as that task's
    // end, with -1 and a text that names the path.
    ASSERT_TRUE(launcher.Start(dir / "none", {Task(0, "0")}, &error));
    RunToEnd(launcher, 5s);
    ASSERT_EQ(ends.size(), 1u);
    EXPECT_EQ(ends[0].first, -1);
    EXPECT_NE(ends[0].second.find("none"), std::string::npos) << ends[0].second;
    EXPECT_FALSE(LocalLauncher(1).Start("", {Task(0, "0")}, &error));
}

}  // namespace
