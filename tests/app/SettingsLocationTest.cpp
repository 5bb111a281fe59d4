/*
 * Checks where the settings are read from and written to: beside the program or in the user's
 * configuration folder. ChooseSettingsLocation is tried as a pure rule on given facts, then the
 * path helpers, and last FindSettingsLocation, which gathers the facts from real folders. Reading
 * and writing are checked apart because they can differ: a file beside the program may seed
 * settings that are then saved for the user.
 */
#include "app/SettingsLocation.h"

#include <gtest/gtest.h>
#include <stdlib.h>
#include <unistd.h>

#include <string>

#include "platform/ChildProcess.h"
#include "platform/PathUtils.h"
#include "support/TempDir.h"

namespace {

const std::string kBeside = "/opt/prog/ruroroze.dll";
const std::string kUser = "/home/u/.config/App/ruroroze.dll";

// Writing stays beside the program when the file there is writable, or when there is none and the
// folder is writable. Otherwise it goes to the user's folder, and reading follows if a file was
// saved there before. The fifth fact, given in the last three rows, marks a package's folder and
// rules out writing beside; the other rows leave it at its default.
TEST(SettingsLocationTest, BesideFileFirstThenTheUsersFolder) {
    struct Case {
        const char* what;
        SettingsFacts facts;
        std::string read, write;
    };
    // besideExists, besideWritable, folderWritable, userFileExists
    const Case cases[] = {
        {"writable file beside", {true, true, false, false}, kBeside, kBeside},
        {"writable file beside wins over the user's", {true, true, true, true}, kBeside, kBeside},
        {"read-only file beside seeds the user's", {true, false, false, false}, kBeside, kUser},
        {"read-only file beside, user saved before", {true, false, true, true}, kUser, kUser},
        {"no file, own program folder", {false, false, true, false}, kBeside, kBeside},
        {"no file, own program folder, user file too",
         {false, false, true, true},
         kBeside,
         kBeside},
        {"installed program folder", {false, false, false, false}, kUser, kUser},
        {"installed program folder, user saved before", {false, false, false, true}, kUser, kUser},
        // A package's folder is never written, even by root, who can write it.
        {"package folder writable by root", {false, false, true, false, true}, kUser, kUser},
        {"package folder's writable file seeds the user's",
         {true, true, true, false, true},
         kBeside,
         kUser},
        {"package folder's file, user saved before", {true, true, true, true, true}, kUser, kUser},
    };
    for (const Case& c : cases) {
        const SettingsLocation got = ChooseSettingsLocation(kBeside, kUser, c.facts);
        EXPECT_EQ(got.readPath, c.read) << c.what;
        EXPECT_EQ(got.writePath, c.write) << c.what;
    }
}

// The name must not lead out of the configuration folder. Slashes become underscores, so
// "a/../../b" is one odd but harmless folder name, while ".." and the empty name, which would not
// name a folder of their own, are replaced by "converter".
TEST(SettingsLocationTest, TheApplicationNameIsOneFolder) {
    const struct {
        std::string name, path;
    } cases[] = {
        {"Video Converter", "/c/Video Converter/ruroroze.dll"},
        {"a/../../b", "/c/a_.._.._b/ruroroze.dll"},
        {"..", "/c/converter/ruroroze.dll"},
        {"", "/c/converter/ruroroze.dll"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(UserSettingsPath("/c/", c.name), c.path) << c.name;
    }
}

// An unset, empty or relative XDG_CONFIG_HOME falls back to .config under HOME. The result ends in
// one slash whether or not the variable did, so a file name can be appended directly.
TEST(SettingsLocationTest, ConfigurationFolderFromTheEnvironment) {
    // HOME is fixed so that the fallback rows have a known answer.
    ScopedEnv home("HOME", "/home/u"), config("XDG_CONFIG_HOME", nullptr);
    const struct {
        const char* xdg;  // null: unset
        std::string folder;
    } cases[] = {
        {"/x/conf", "/x/conf/"},
        {"/x/conf/", "/x/conf/"},
        {nullptr, "/home/u/.config/"},
        {"", "/home/u/.config/"},
        {"relative/conf", "/home/u/.config/"},
    };
    for (const auto& c : cases) {
        if (c.xdg) {
            ::setenv("XDG_CONFIG_HOME", c.xdg, 1);
        } else {
            ::unsetenv("XDG_CONFIG_HOME");
        }
        EXPECT_EQ(GetUserConfigFolder(), c.folder) << (c.xdg ? c.xdg : "(unset)");
    }
}

TEST(SettingsLocationTest, OwnProgramFolderKeepsTheFileBesideIt) {
    TempDir program, conf;
    ScopedEnv config("XDG_CONFIG_HOME", conf.path().c_str());
    const std::string beside = program / "ruroroze.dll";
    // No file exists yet: the writable folder alone decides.
    SettingsLocation got = FindSettingsLocation(program.path(), "App");
    EXPECT_EQ(got.readPath, beside);
    EXPECT_EQ(got.writePath, beside);
    WriteFile(beside, "[main]\n");
    got = FindSettingsLocation(program.path(), "App");
    // Creating the file must not move the settings elsewhere on the next start.
    EXPECT_EQ(got.writePath, beside);
    // A program folder that is gone or not ours sends the settings to the user's folder.
    got = FindSettingsLocation(program / "missing/", "App");
    EXPECT_EQ(got.readPath, conf / "App/ruroroze.dll");
    EXPECT_EQ(got.writePath, conf / "App/ruroroze.dll");
}

// The test can write to this folder itself, so it is the marker file that sends the writing away.
TEST(SettingsLocationTest, APackagesProgramFolderIsNeverWritten) {
    TempDir program, conf;
    ScopedEnv config("XDG_CONFIG_HOME", conf.path().c_str());
    const std::string user = conf / "App/ruroroze.dll";
    // The marker counts by being there; it is empty.
    WriteFile(program / kPackageMarkerName, "");
    SettingsLocation got = FindSettingsLocation(program.path(), "App");
    EXPECT_EQ(got.readPath, user);
    EXPECT_EQ(got.writePath, user);
    // A settings file shipped in the package is still read as the starting point, while changes
    // are saved for the user.
    WriteFile(program / "ruroroze.dll", "[main]\n");
    got = FindSettingsLocation(program.path(), "App");
    EXPECT_EQ(got.readPath, program / "ruroroze.dll");
    EXPECT_EQ(got.writePath, user);
}

// Root can write to a folder whoever owns it, so a plain write check would choose the program
// folder here. The owner has to count as well.
TEST(SettingsLocationTest, AnotherUsersWritableProgramFolderIsNeverWritten) {
    if (::geteuid() != 0) {
        GTEST_SKIP() << "needs root to give the folder to another user";
    }
    TempDir program, conf;
    ScopedEnv config("XDG_CONFIG_HOME", conf.path().c_str());
    ASSERT_EQ(::chown(program.path().c_str(), 65534, 65534), 0);
    const SettingsLocation got = FindSettingsLocation(program.path(), "App");
    EXPECT_EQ(got.writePath, conf / "App/ruroroze.dll");
}

}  // namespace
