#include "platform/Process.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <string>
#include <thread>

#include "ChildProcess.h"
#include "support/TempDir.h"

namespace {

bool Alive(int pid) {
    // A zombie has ended: its state letter in the stat line is Z.
    const std::string stat = ReadFile("/proc/" + std::to_string(pid) + "/stat");
    const std::size_t close = stat.rfind(')');
    return close != std::string::npos && close + 2 < stat.size() && stat[close + 2] != 'Z';
}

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

// A helper started to end with its parent goes when the parent is killed; one started the
// ordinary way stays, as the window's tools do.
TEST(ProcessTest, AHelperEndsWithItsParentOnlyWhenAskedTo) {
    for (const bool endsWithParent : {true, false}) {
        SCOPED_TRACE(endsWithParent);
        TempDir dir;
        const std::string pidFile = dir / "pid";
        const int parent = ::fork();
        ASSERT_GE(parent, 0);
        if (parent == 0) {
            ChildProcess helper;
            std::string error;
            if (!helper.Start({"sleep", "30"}, &error, false, endsWithParent)) {
                ::_exit(1);
            }
            WriteFile(pidFile, std::to_string(helper.pid()));
            ::pause();
            ::_exit(0);
        }
        int helper = 0;
        for (int i = 0; i < 500 && helper == 0; ++i) {
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
            helper = std::atoi(ReadFile(pidFile).c_str());
        }
        ASSERT_GT(helper, 0);
        ::kill(parent, SIGKILL);
        int status = 0;
        ::waitpid(parent, &status, 0);
        const bool ended =
            EndsWithin(helper, std::chrono::milliseconds(endsWithParent ? 3000 : 300));
        EXPECT_EQ(ended, endsWithParent);
        ::kill(helper, SIGKILL);
    }
}

TEST(ProcessTest, AProgramThatCannotStartIsReportedEitherWay) {
    for (const bool endsWithParent : {true, false}) {
        SCOPED_TRACE(endsWithParent);
        for (const char* program : {"/nonexistent/tool", "no-such-tool-anywhere"}) {
            ChildProcess p;
            std::string error;
            EXPECT_FALSE(p.Start({program}, &error, true, endsWithParent));
            EXPECT_FALSE(error.empty());
        }
    }
}
