#include "app/Startup.h"

#include <gtest/gtest.h>
#include <poll.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <future>
#include <sstream>

#include "platform/FileHandOver.h"
#include "platform/InstanceLock.h"
#include "platform/PathUtils.h"
#include "platform/PrivateFolders.h"
#include "profiles/ProfileDatabase.h"
#include "support/FakePrompter.h"
#include "support/TempDir.h"

namespace {

// A program folder of its own, with private runtime and temporary folders for the test.
class StartupTest : public ::testing::Test {
protected:
    TempDir program, runtime, temp;

    void SetUp() override {
        ::chmod(runtime.path().c_str(), 0700);
        ::setenv("XDG_RUNTIME_DIR", runtime.path().c_str(), 1);
        ::setenv("TMPDIR", temp.path().c_str(), 1);
        WriteFile(program / "app.ini", "[main]\nAppName=Startup Test\n");
        std::string db = "[Alpha]\nprofile_shortname=generic-avi\n[Beta]\nfile_extname=.mp4\n";
        ScrambleBytes(db, kProfileKey);
        WriteFile(program / "dsp_data.dll", db);
    }

    struct Run {
        int exitCode = -1;
        bool windowRan = false;
        std::string out;
        AppGlobals globals;
    };

    Run Start(FakePrompter& prompter, std::vector<std::string> files = {}) {
        Run run;
        StartupEnvironment env;
        env.programFolder = program.path();
        env.prompter = &prompter;
        env.files = std::move(files);
        env.runMainWindow = [&run](AppGlobals&) { run.windowRan = true; };
        std::ostringstream out;
        run.exitCode = RunStartup(env, run.globals, out);
        run.out = out.str();
        return run;
    }
};

TEST_F(StartupTest, LoadsNamesProfilesAndSettingsThenRunsTheWindow) {
    WriteFile(program / "ruroroze.dll", "[main]\nOutputFormat=1\n[Beta]\nvideo_size=2\n");
    FakePrompter prompter;
    const Run run = Start(prompter);
    EXPECT_EQ(run.exitCode, 0);
    EXPECT_TRUE(run.windowRan);
    EXPECT_TRUE(prompter.shown.empty());
    EXPECT_EQ(run.globals.appTitle, "Startup Test");
    EXPECT_EQ(run.globals.blockName, "Startup_Test");
    EXPECT_EQ(run.globals.profiles.count(), 2);
    EXPECT_EQ(run.globals.settings.OutputFormat, 1);
    EXPECT_EQ(run.globals.settings.OutputFolder, GetHomeFolder() + "OutputFolder/");
    ASSERT_EQ(run.globals.choices.size(), 2u);
    EXPECT_EQ(run.globals.choices[1].video_size, 2);
    // The readable copy lives only in the private temp folder, and only while loading.
    const std::string privateTemp = GetPrivateTempFolder("Startup Test");
    ASSERT_EQ(privateTemp.rfind(temp.path(), 0), 0u);
    EXPECT_FALSE(FileExists(privateTemp + "dsp_datas.bin"));
    EXPECT_FALSE(FileExists(program / "ruroroze.dll.tmp"));
}

TEST_F(StartupTest, ASecondInstanceUnderTheSameNameIsRefused) {
    InstanceLock first;
    ASSERT_EQ(first.Acquire("Startup Test"), InstanceLock::Result::Acquired);
    FakePrompter prompter;
    const Run refused = Start(prompter);
    EXPECT_EQ(refused.exitCode, 0);
    EXPECT_FALSE(refused.windowRan);
    ASSERT_EQ(prompter.shown.size(), 1u);
    EXPECT_EQ(prompter.shown[0].text, "The program had already launched! ");
    EXPECT_EQ(prompter.shown[0].title, "Startup Test");
    EXPECT_EQ(prompter.shown[0].buttons, Prompter::Buttons::Ok);
    EXPECT_EQ(refused.globals.profiles.count(), 0);  // nothing else was set up

    // Another name runs beside it.
    WriteFile(program / "app.ini", "[main]\nAppName=Startup Test 2\n");
    FakePrompter other;
    EXPECT_TRUE(Start(other).windowRan);
    EXPECT_TRUE(other.shown.empty());
}

TEST_F(StartupTest, ASecondStartHandsItsFilesToTheRunningWindowOrSaysItRuns) {
    InstanceLock first;
    ASSERT_EQ(first.Acquire("Startup Test"), InstanceLock::Result::Acquired);
    const std::vector<std::string> files = {"/home/u/a.avi", "file:///home/u/b%20c.mpg"};
    const struct {
        const char* label;
        std::vector<std::string> files;
        bool listening;
        bool handedOver;
    } cases[] = {
        {"files to a listening window", files, true, true},
        {"files and nobody listening", files, false, false},
        {"no files", {}, true, false},
    };
    for (const auto& c : cases) {
        FileHandOverListener window;
        ASSERT_TRUE(!c.listening || window.Listen("Startup Test")) << c.label;
        pollfd p{window.fd(), POLLIN, 0};
        auto received = std::async(c.handedOver ? std::launch::async : std::launch::deferred, [&] {
            return ::poll(&p, 1, 3000) == 1 ? window.Accept(1000) : std::nullopt;
        });
        FakePrompter prompter;
        const Run second = Start(prompter, c.files);
        EXPECT_EQ(second.exitCode, 0) << c.label;
        EXPECT_FALSE(second.windowRan) << c.label;
        EXPECT_EQ(prompter.shown.size(), c.handedOver ? 0u : 1u) << c.label;
        if (c.handedOver) {
            EXPECT_EQ(received.get(), c.files) << c.label;
        } else {
            EXPECT_EQ(::poll(&p, 1, 0), 0) << c.label << ": something reached the window";
        }
    }
}

TEST_F(StartupTest, TheLockIsGoneWhenStartUpEnds) {
    FakePrompter prompter;
    ASSERT_TRUE(Start(prompter).windowRan);
    InstanceLock next;
    EXPECT_EQ(next.Acquire("Startup Test"), InstanceLock::Result::Acquired);
}

TEST_F(StartupTest, AnUnreadableDatabaseEndsWithExitCodeOneBeforeAnyWindow) {
    ::unlink((program / "dsp_data.dll").c_str());
    FakePrompter prompter;
    const Run run = Start(prompter);
    EXPECT_EQ(run.exitCode, 1);
    EXPECT_FALSE(run.windowRan);
    EXPECT_EQ(run.out, "cannot open in-file.\n");
    EXPECT_TRUE(prompter.shown.empty());
}

TEST_F(StartupTest, ATemporaryFolderPlantedByAnotherShapeIsRefused) {
    // Someone made the temp folder world-writable: the copy must not be written there.
    const std::string planted =
        temp.path() + EncodeFileNameComponent("Startup Test") + "-" + std::to_string(::geteuid());
    ASSERT_EQ(::mkdir(planted.c_str(), 0777), 0);
    ::chmod(planted.c_str(), 0777);
    FakePrompter prompter;
    const Run run = Start(prompter);
    EXPECT_EQ(run.exitCode, 1);
    EXPECT_EQ(run.out, "cannot open or create out-file.\n");
    EXPECT_FALSE(run.windowRan);
}

}  // namespace
