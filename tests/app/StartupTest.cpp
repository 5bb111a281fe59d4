/*
 * Runs the whole start-up against real folders, with a fake prompter and a callback in place of
 * the main window. The fixture lays out a program folder with app.ini and a scrambled profile
 * database, and Start returns the exit code, the console text, the globals and whether the window
 * was reached. The tests then spoil one thing at a time: the lock is taken, the database is
 * missing or useless, or the temporary folder is already occupied.
 */
#include "app/Startup.h"

#include <gtest/gtest.h>
#include <poll.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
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
    // Separate folders, so that a path's beginning tells which one start-up chose.
    TempDir program, runtime, temp;

    // Runs before each test, so the variables are set again even after a test that unset one of
    // them.
    void SetUp() override {
        ::chmod(runtime.path().c_str(), 0700);
        ::setenv("XDG_RUNTIME_DIR", runtime.path().c_str(), 1);
        ::setenv("TMPDIR", temp.path().c_str(), 1);
        WriteFile(program / "app.ini", "[main]\nAppName=Startup Test\n");
        // Alpha has the command that makes the database usable. Beta has none, yet it still counts
        // as a profile.
        std::string db =
            "[Alpha]\nprofile_shortname=generic-avi\ncommand1=-ovc "
            "copy\n[Beta]\nfile_extname=.mp4\n";
        // Scrambling happens in place and has to come before the write, since start-up expects the
        // file in that form.
        ScrambleBytes(db, kProfileKey);
        WriteFile(program / "dsp_data.dll", db);
    }

    struct Run {
        // No test expects -1, so a code that was never set shows up as a failure.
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
        // The callback returns at once, which to start-up is a window that was closed. It holds a
        // reference to run, which is good as long as it is called within RunStartup below.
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
    // The settings file names no output folder, so the default under the home folder applies.
    EXPECT_EQ(run.globals.settings.OutputFolder, GetHomeFolder() + "OutputFolder/");
    ASSERT_EQ(run.globals.choices.size(), 2u);
    // Choices follow the order of the profiles: index 1 is Beta, whose section set video_size.
    EXPECT_EQ(run.globals.choices[1].video_size, 2);
    // The readable copy lives only in the instance's own temp folder, and only while loading;
    // the folder goes when the run ends.
    const std::string privateTemp = GetPrivateTempFolder("Startup Test");
    // rfind with position 0 looks at the beginning only, so 0 means that the path starts with the
    // runtime folder.
    ASSERT_EQ(privateTemp.rfind(runtime.path(), 0), 0u);
    EXPECT_TRUE(std::filesystem::is_empty(privateTemp));
    EXPECT_EQ(run.globals.tempFolder, "");
    EXPECT_FALSE(FileExists(program / "ruroroze.dll.tmp"));
}

TEST_F(StartupTest, ASecondInstanceUnderTheSameNameIsRefused) {
    InstanceLock first;
    ASSERT_EQ(first.Acquire("Startup Test"), InstanceLock::Result::Acquired);
    FakePrompter prompter;
    const Run refused = Start(prompter);
    // Being refused is not an error: the exit code stays 0 and the message tells the user.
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
    // The first lock is still held here, so it is the changed name that lets this one start.
    EXPECT_TRUE(Start(other).windowRan);
    EXPECT_TRUE(other.shown.empty());
}

// The lock is held throughout, so the window never runs. Files go to the listening window without
// a message; with no listener or no files the user is told that the program runs already.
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
        // Where files are expected, a second thread waits up to 3 seconds for them while Start
        // runs on this one. A deferred call does not run until get is called, so in the other
        // cases nothing competes with the poll at the end.
        auto received = std::async(c.handedOver ? std::launch::async : std::launch::deferred, [&] {
            return ::poll(&p, 1, 3000) == 1 ? window.Accept(1000) : std::nullopt;
        });
        FakePrompter prompter;
        const Run second = Start(prompter, c.files);
        EXPECT_EQ(second.exitCode, 0) << c.label;
        EXPECT_FALSE(second.windowRan) << c.label;
        EXPECT_EQ(prompter.shown.size(), c.handedOver ? 0u : 1u) << c.label;
        if (c.handedOver) {
            // The list arrives unchanged, with the file URL still in its encoded form.
            EXPECT_EQ(received.get(), c.files) << c.label;
        } else {
            EXPECT_EQ(::poll(&p, 1, 0), 0) << c.label << ": something reached the window";
        }
    }
}

TEST_F(StartupTest, TheLockIsGoneWhenStartUpEnds) {
    FakePrompter prompter;
    // Start has returned by the next line, so a lock still held would have outlived its run.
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
    // The slash binds tighter than the plus, so the path is joined first and the message is built
    // around it.
    EXPECT_EQ(run.out, "cannot open in-file.\n" + program / "dsp_data.dll" +
                           ": No such file or directory\n");
    EXPECT_TRUE(prompter.shown.empty());
}

TEST_F(StartupTest, ADatabaseWithoutAUsableProfileIsNamed) {
    // A name without a command: the file can be read, but no profile in it can be used.
    std::string db = "[Alpha]\nprofile_shortname=generic-avi\n";
    ScrambleBytes(db, kProfileKey);
    WriteFile(program / "dsp_data.dll", db);
    FakePrompter prompter;
    const Run run = Start(prompter);
    EXPECT_EQ(run.exitCode, 1);
    EXPECT_FALSE(run.windowRan);
    EXPECT_EQ(run.out, program / "dsp_data.dll" +
                           ": holds no usable profile (none has a name and a command)\n");
}

TEST_F(StartupTest, ATemporaryFolderPlantedByAnotherShapeIsRefused) {
    // The temp folder made world-writable: the copy must not be written there.
    const std::string planted = runtime / ("temp-" + EncodeFileNameComponent("Startup Test"));
    // The umask cuts the mode given to mkdir, so the chmod after it is what really opens the
    // folder to others.
    ASSERT_EQ(::mkdir(planted.c_str(), 0777), 0);
    ::chmod(planted.c_str(), 0777);
    FakePrompter prompter;
    const Run run = Start(prompter);
    EXPECT_EQ(run.exitCode, 1);
    // The message names the folder, so the user can find and remove it.
    EXPECT_EQ(run.out, "cannot open or create out-file.\n" + planted +
                           " is not a private folder of this user\n");
    EXPECT_FALSE(run.windowRan);
}

// Without a runtime folder (a cron or ssh job) the temp folder lives in the shared TMPDIR, where
// another user could take its name first: the old fixed name, as a folder or a link, no longer
// blocks the program.
TEST_F(StartupTest, ASquattersFolderInTheSharedTempFolderDoesNotBlock) {
    ::unsetenv("XDG_RUNTIME_DIR");
    // The name is easy to foretell, being made of the application's name and the user id, so
    // anyone could create it first.
    const std::string fixed =
        temp.path() + EncodeFileNameComponent("Startup Test") + "-" + std::to_string(::geteuid());
    // First a world-writable folder holds the name, then a link that leads to a folder elsewhere.
    for (const bool link : {false, true}) {
        TempDir bait;
        if (link) {
            ASSERT_EQ(::symlink(bait.path().c_str(), fixed.c_str()), 0);
        } else {
            ASSERT_EQ(::mkdir(fixed.c_str(), 0777), 0);
            ::chmod(fixed.c_str(), 0777);
        }
        FakePrompter prompter;
        std::string tempSeen;
        StartupEnvironment env;
        env.programFolder = program.path();
        env.prompter = &prompter;
        bool ran = false;
        // The folder's name must be noted while the window runs, because tempFolder is empty again
        // after the run. Start does not keep it, so the environment is built by hand here.
        env.runMainWindow = [&](AppGlobals& g) {
            ran = true;
            tempSeen = g.tempFolder;
        };
        std::ostringstream out;
        AppGlobals globals;
        EXPECT_EQ(RunStartup(env, globals, out), 0) << out.str();
        EXPECT_TRUE(ran);
        EXPECT_EQ(tempSeen.rfind(temp.path(), 0), 0u) << tempSeen;
        // npos means that the path does not begin with the occupied folder. The slash matters: a
        // new folder whose name merely starts with the same text is allowed.
        EXPECT_EQ(tempSeen.rfind(fixed + "/", 0), std::string::npos) << tempSeen;
        // Had start-up followed the link, its files would have landed here.
        EXPECT_TRUE(std::filesystem::is_empty(bait.path()));
        EXPECT_FALSE(FileExists(tempSeen));
        // Frees the name for the next round. rmdir fails on a folder that is not empty, so this
        // also shows that nothing was left in the planted one.
        ASSERT_EQ(link ? ::unlink(fixed.c_str()) : ::rmdir(fixed.c_str()), 0);
    }
}

}  // namespace
