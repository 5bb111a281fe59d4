#include <gtest/gtest.h>
#include <signal.h>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "platform/InstanceLock.h"
#include "platform/SharedMemory.h"
#include "support/ProgramProcess.h"
#include "support/TempDir.h"

namespace {

using namespace std::chrono_literals;

// A program folder copied from the build, with an app.ini of the test's own.
class ConverterProcessTest : public ::testing::Test {
protected:
    TempDir program, runtime, temp;

    void SetUp() override {
        const std::string from = std::string(std::getenv("PROGRAM_DIR")) + "/";
        for (const char* f : {"converter", "libzorado.so", "dsp_data.dll", "identity.ini"}) {
            std::filesystem::copy_file(from + f, program / f);
        }
        SetAppName("Process Test");
        ::setenv("XDG_RUNTIME_DIR", runtime.path().c_str(), 1);
    }

    void SetAppName(const std::string& name) {
        WriteFile(program / "app.ini", "[main]\nAppName=" + name + "\n");
    }

    // Starts the copied converter; stdout and stderr go to files in the temp folder.
    pid_t Start(std::vector<std::string> args, bool withDisplay = true) {
        std::map<std::string, std::optional<std::string>> env{
            {"TMPDIR", temp.path()},
            {"XDG_RUNTIME_DIR", runtime.path()},
            {"ASAN_OPTIONS", "detect_leaks=0"},
            {"DISPLAY", std::nullopt},
            {"WAYLAND_DISPLAY", std::nullopt},
            {"QT_QPA_PLATFORM",
             withDisplay ? std::optional<std::string>("offscreen") : std::nullopt}};
        args.insert(args.begin(), program / "converter");
        const pid_t pid = StartProgram(args, env, temp / "stdout", temp / "stderr");
        EXPECT_GT(pid, 0);
        return pid;
    }

    // The exit code, or nothing when the process is still running after the wait.
    std::optional<int> Wait(pid_t pid, std::chrono::milliseconds limit = 20s) {
        return WaitForExit(pid, limit);
    }

    void Kill(pid_t pid) { KillProgram(pid); }

    // What a window leaves in the runtime folder, in /dev/shm and in its temp space while it runs.
    std::vector<std::string> Leftovers() const {
        namespace fs = std::filesystem;
        std::vector<std::string> found;
        std::error_code ec;
        for (const auto& e : fs::directory_iterator(runtime.path(), ec)) {
            const std::string name = e.path().filename().string();
            if (name.rfind("port-", 0) == 0 || name.rfind("files-", 0) == 0) {
                found.push_back(name);
            }
        }
        for (const auto& e : fs::directory_iterator(runtime / "temp-Process%20Test", ec)) {
            found.push_back(e.path().filename().string());
        }
        const std::string any = SharedMemory::SystemName("");
        const std::string blocks = any.substr(1, any.rfind('-'));
        for (const auto& e : fs::directory_iterator("/dev/shm", ec)) {
            const std::string name = e.path().filename().string();
            if (name.rfind(blocks, 0) == 0) {
                found.push_back(name);
            }
        }
        return found;
    }

    // Until the window is on screen: it then takes the files later starts hand over.
    bool WaitUntilShown() {
        for (int i = 0; i < 2000; ++i) {
            if (std::filesystem::exists(runtime / "files-Process%20Test")) {
                return true;
            }
            std::this_thread::sleep_for(10ms);
        }
        return false;
    }

    // Watches the process's open files: trying the lock ourselves could win the race and turn
    // the process we wait for into the refused one.
    bool WaitUntilLocked(pid_t pid, const std::string& lockName) {
        namespace fs = std::filesystem;
        const fs::path lock = fs::path(runtime.path()) / lockName;
        for (int i = 0; i < 2000; ++i) {
            std::error_code ec;
            for (const auto& fd :
                 fs::directory_iterator("/proc/" + std::to_string(pid) + "/fd", ec)) {
                if (fs::read_symlink(fd.path(), ec) == lock) {
                    return true;
                }
            }
            std::this_thread::sleep_for(10ms);
        }
        return false;
    }
};

TEST_F(ConverterProcessTest, StartsShowsItsWindowAndEnds) {
    EXPECT_EQ(Wait(Start({"--close-when-shown"})), 0) << ReadFile(temp / "stderr");
}

TEST_F(ConverterProcessTest, WithoutADisplayItSaysSoAndFails) {
    const auto code = Wait(Start({"--close-when-shown"}, false));
    ASSERT_TRUE(code.has_value());
    EXPECT_NE(*code, 0);
    EXPECT_NE(ReadFile(temp / "stderr").find("display"), std::string::npos);
}

// Qt's own options go to Qt first, without QT_QPA_PLATFORM; the program reads what is left.
TEST_F(ConverterProcessTest, QtsStandardOptionsReachQtAndTheRestIsOurs) {
    struct Case {
        std::vector<std::string> args;
        int code;
        std::string out, err;  // a part of each; an empty one must stay empty
    };
    const Case cases[] = {
        {{"-platform", "offscreen", "--close-when-shown"}, 0, "shown", ""},
        {{"--platform", "offscreen", "--close-when-shown"}, 0, "shown", ""},
        {{"--close-when-shown", "-platform", "offscreen", "-style", "fusion"}, 0, "shown", ""},
        {{"-platform", "offscreen", "-stylesheet", program / "none.qss", "-reverse",
          "--close-when-shown"},
         0,
         "shown",
         ""},
        {{"-platform", "offscreen", "-geometry", "400x300+10+10", "-qwindowgeometry", "400x300",
          "--close-when-shown"},
         0,
         "shown",
         ""},
        {{"-platform", "offscreen", "--help"}, 0, "Usage: converter [FILE...]", ""},
        {{"-platform", "offscreen", "--bogus"}, 2, "", "converter: unknown option --bogus\n"},
        {{"-style", "fusion", "--close-when-shown"}, 3, "", "no display found"},
    };
    for (const Case& c : cases) {
        const std::string what = c.args[0] + " " + c.args.back();
        const std::optional<int> code = Wait(Start(c.args, false));
        EXPECT_EQ(code, c.code) << what << "\n" << ReadFile(temp / "stderr");
        const std::string out = ReadFile(temp / "stdout");
        const std::string err = ReadFile(temp / "stderr");
        if (c.out.empty()) {
            EXPECT_EQ(out, "") << what;
        } else {
            EXPECT_NE(out.find(c.out), std::string::npos) << what << "\n" << out;
        }
        if (!c.err.empty()) {
            EXPECT_NE(err.find(c.err), std::string::npos) << what << "\n" << err;
        }
    }
}

TEST_F(ConverterProcessTest, AnUnreadableDatabaseEndsWithExitCodeOneAndItsText) {
    std::filesystem::remove(program / "dsp_data.dll");
    EXPECT_EQ(Wait(Start({"--close-when-shown"})), 1);
    EXPECT_EQ(ReadFile(temp / "stdout"), "cannot open in-file.\n" + program / "dsp_data.dll" +
                                             ": No such file or directory\n");
}

TEST_F(ConverterProcessTest, OneInstanceANameOthersBesideItAndACrashBlocksNothing) {
    const pid_t first = Start({});
    ASSERT_TRUE(WaitUntilLocked(first, "Process%20Test.lock")) << ReadFile(temp / "stderr");

    // The same name: the second start waits on its refusal box instead of opening the window.
    const pid_t refused = Start({"--close-when-shown"});
    EXPECT_EQ(Wait(refused, 1500ms), std::nullopt);
    Kill(refused);
    InstanceLock probe;
    EXPECT_EQ(probe.Acquire("Process Test"), InstanceLock::Result::HeldElsewhere);

    SetAppName("Process Test Beside");
    EXPECT_EQ(Wait(Start({"--close-when-shown"})), 0);

    Kill(first);  // dies holding the lock
    SetAppName("Process Test");
    EXPECT_EQ(Wait(Start({"--close-when-shown"})), 0) << ReadFile(temp / "stderr");
}

// A logout (SIGHUP) or a kill (SIGTERM) left the engine block in /dev/shm and the port socket in
// the runtime folder; both now end the window as Exit does.
TEST_F(ConverterProcessTest, TermAndHangUpEndTheWindowAndLeaveNothing) {
    for (const int signal : {SIGTERM, SIGHUP}) {
        const pid_t pid = Start({});
        ASSERT_TRUE(WaitUntilShown()) << ReadFile(temp / "stderr");
        EXPECT_FALSE(Leftovers().empty());
        ASSERT_EQ(::kill(pid, signal), 0);
        const std::optional<int> code = Wait(pid, 30s);
        if (!code) {
            Kill(pid);
        }
        EXPECT_EQ(code, 0) << signal << "\n" << ReadFile(temp / "stderr");
        EXPECT_EQ(Leftovers(), std::vector<std::string>{}) << signal << "\n"
                                                           << ReadFile(temp / "stderr");
    }
}

// What a window killed outright leaves is swept by the next start.
TEST_F(ConverterProcessTest, TheNextStartSweepsWhatAKilledWindowLeft) {
    const pid_t pid = Start({});
    ASSERT_TRUE(WaitUntilShown()) << ReadFile(temp / "stderr");
    Kill(pid);
    const std::vector<std::string> left = Leftovers();
    EXPECT_GE(left.size(), 3u) << "port, hand-over socket, temp folder, block";
    EXPECT_EQ(Wait(Start({"--close-when-shown"})), 0) << ReadFile(temp / "stderr");
    EXPECT_EQ(Leftovers(), std::vector<std::string>{});
}

}  // namespace
