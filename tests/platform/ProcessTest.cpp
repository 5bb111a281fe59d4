/*
 * Starts real child processes and checks how they end and how a failed start is reported. The
 * first test forks a second process to act as the parent, because the test must outlive the parent
 * it kills; the pids come back through files in a temporary folder. The later tests call Start
 * directly in both of its forms, and RunProgram for captured output and a time limit. Endings are
 * asynchronous, so they are polled with a deadline instead of being read once.
 */
#include "platform/Process.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <string>
#include <thread>

#include "ChildProcess.h"
#include "support/ProgramProcess.h"
#include "support/TempDir.h"

namespace {

// The command name in the stat line stands in parentheses and may itself hold spaces or a ')', so
// the search runs from the right. In "12 (sh) S" the last ')' is at index 6 and the state letter
// at 8. Empty text has no ')' and counts as ended.
bool Alive(int pid) {
    // A zombie has ended: its state letter in the stat line is Z.
    const std::string stat = ReadFile("/proc/" + std::to_string(pid) + "/stat");
    const std::size_t close = stat.rfind(')');
    return close != std::string::npos && close + 2 < stat.size() && stat[close + 2] != 'Z';
}

// The process is looked at before the clock, so one already gone gives true even with a limit of
// zero.
bool EndsWithin(int pid, std::chrono::milliseconds limit) {
    const auto end = std::chrono::steady_clock::now() + limit;
    while (Alive(pid)) {
        if (std::chrono::steady_clock::now() >= end) {
            return false;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return true;
}

}  // namespace

// A helper started to end with its parent goes when the parent is killed (by SIGKILL, or by the
// stop request SIGTERM, which it may handle); one started the ordinary way stays.
TEST(ProcessTest, AHelperEndsWithItsParentOnlyWhenAskedTo) {
    for (const ParentDeath onParentDeath :
         {ParentDeath::Kill, ParentDeath::Stop, ParentDeath::Nothing}) {
        SCOPED_TRACE(static_cast<int>(onParentDeath));
        const bool endsWithParent = onParentDeath != ParentDeath::Nothing;
        TempDir dir;
        const std::string pidFile = dir / "pid", stopped = dir / "stopped",
                          sleeper = dir / "sleeper";
        const int parent = ::fork();
        ASSERT_GE(parent, 0);
        // This branch is the parent that gets killed. It leaves through _exit, so it never runs on
        // into the checks below, nor runs the destructors of its copies of dir and helper.
        if (parent == 0) {
            ChildProcess helper;
            std::string error;
            // The helper says which signal reached it, and that it is ready by naming its sleep,
            // which keeps no stream of ours open.
            const std::string script = "trap 'echo TERM > " + stopped +
                                       "; exit 0' TERM; sleep 30 </dev/null >/dev/null 2>&1 & "
                                       "echo $! > " +
                                       sleeper + "; wait; echo woke > " + stopped;
            if (!helper.Start({"sh", "-c", script}, &error, false, onParentDeath)) {
                ::_exit(1);
            }
            // Written after Start succeeded, so a pid in this file means the helper is running.
            WriteFile(pidFile, std::to_string(helper.pid()));
            ::pause();
            ::_exit(0);
        }
        int helper = 0, sleep = 0;
        // Waits up to 500 x 10 ms = 5 s for both pids. atoi gives 0 for empty text, which reads as
        // "not yet". The script sets its trap before it names the sleep, so once both are known a
        // SIGTERM cannot arrive too early to be caught.
        for (int i = 0; i < 500 && (helper == 0 || sleep == 0); ++i) {
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
            helper = std::atoi(ReadFile(pidFile).c_str());
            sleep = std::atoi(ReadFile(sleeper).c_str());
        }
        ASSERT_GT(helper, 0);
        ASSERT_GT(sleep, 0);
        ::kill(parent, SIGKILL);
        // Reaps the killed parent. The helper is no child of this process, so its end has to be
        // read from /proc.
        int status = 0;
        ::waitpid(parent, &status, 0);
        // 3000 ms is an upper bound that returns early once the helper ends; 300 ms is spent in
        // full, since there the helper has to survive it.
        const bool ended =
            EndsWithin(helper, std::chrono::milliseconds(endsWithParent ? 3000 : 300));
        EXPECT_EQ(ended, endsWithParent);
        // SIGKILL cannot be trapped, so in that mode the helper leaves no word; "TERM" proves the
        // stop request came first.
        EXPECT_EQ(ReadFile(stopped), onParentDeath == ParentDeath::Stop ? "TERM\n" : "");
        ::kill(helper, SIGKILL);
        ::kill(sleep, SIGKILL);
    }
}

TEST(ProcessTest, AProgramThatCannotStartIsReportedEitherWay) {
    for (const ParentDeath onParentDeath : {ParentDeath::Kill, ParentDeath::Nothing}) {
        SCOPED_TRACE(static_cast<int>(onParentDeath));
        // One is an absolute path, the other a bare name that has to be searched for.
        for (const char* program : {"/nonexistent/tool", "no-such-tool-anywhere"}) {
            ChildProcess p;
            std::string error;
            EXPECT_FALSE(p.Start({program}, &error, true, onParentDeath));
            EXPECT_FALSE(error.empty());
        }
    }
}

TEST(ProcessTest, ReportsProgramsThatCannotStartAndKillsTheWholeGroup) {
    std::string error;
    ChildProcess missing;
    EXPECT_FALSE(missing.Start({"no-such-program-here"}, SpawnOptions{}, &error));
    EXPECT_NE(error.find("no-such-program-here"), std::string::npos);

    TempDir dir;
    const std::string marker = dir / "marker";
    ChildProcess shell;
    SpawnOptions quiet;
    quiet.out = quiet.err = SpawnOptions::kNull;
    quiet.group = SpawnOptions::kNewGroup;
    // The marker becomes $0, which puts a unique path among the shell's arguments. The echo after
    // the second sleep gives the shell work left to do, so it stays around as the parent of both
    // sleeps.
    ASSERT_TRUE(shell.Start({"sh", "-c", "sleep 30 & sleep 30; echo $0", marker}, quiet, &error));
    // Gives the shell time to start its sleeps, so that Kill meets a group and not a lone shell.
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    shell.Kill();
    EXPECT_TRUE(shell.ended());
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(1);
    while (!ProcessesMentioning(marker).empty() && std::chrono::steady_clock::now() < end) {
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    EXPECT_TRUE(ProcessesMentioning(marker).empty());

    const ProgramResult r = RunProgram({"sh", "-c", "echo out; echo err >&2; exit 3"}, 5000);
    EXPECT_EQ(r.out, "out\n");
    EXPECT_EQ(r.err, "err\n");
    EXPECT_EQ(r.exitCode, 3);
    const auto t = std::chrono::steady_clock::now();
    // The program would run 10 s; returning in under 2 s shows that the 200 ms limit ended the
    // wait.
    const ProgramResult slow = RunProgram({"sleep", "10"}, 200);
    EXPECT_TRUE(slow.timedOut);
    EXPECT_LT(std::chrono::steady_clock::now() - t, std::chrono::seconds(2));
}
