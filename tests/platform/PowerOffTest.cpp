#include "platform/PowerOff.h"

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <thread>

#include "support/TempDir.h"

namespace {

bool Eventually(const std::function<bool()>& done) {
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (!done()) {
        if (std::chrono::steady_clock::now() > end) {
            return false;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return true;
}

}  // namespace

// Every command here is a harmless stand-in; the real one is never started by a test.
TEST(PowerOff, StartsTheCommandWithoutAShell) {
    TempDir dir;
    // A shell would expand the star and the variable; exec hands them over as they are.
    PowerOff off({"touch", dir / "$HOME*"});
    EXPECT_TRUE(off.ShutDownComputer());
    EXPECT_TRUE(Eventually([&] { return std::filesystem::exists(dir / "$HOME*"); }));
}

TEST(PowerOff, NoSecondStartWhileTheFirstStillRuns) {
    TempDir dir;
    const std::string go = dir / "go";
    PowerOff off({"/bin/sh", "-c", "while [ ! -e \"$0\" ]; do sleep 0.01; done; echo x >> \"$1\"",
                  go, dir / "runs"});
    EXPECT_TRUE(off.ShutDownComputer());
    EXPECT_FALSE(off.ShutDownComputer());
    WriteFile(go, "");
    // Once it has ended, the next call starts it again.
    EXPECT_TRUE(Eventually([&] { return off.ShutDownComputer(); }));
    EXPECT_TRUE(Eventually([&] { return ReadFile(dir / "runs") == "x\nx\n"; }));
}

TEST(PowerOff, NothingStartsWithoutAUsableCommand) {
    EXPECT_FALSE(PowerOff({}).ShutDownComputer());
    TempDir dir;
    EXPECT_FALSE(PowerOff({dir / "no-such-program"}).ShutDownComputer());
}
