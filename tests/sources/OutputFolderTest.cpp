/*
 * Checks the rules for folder names and paths, the creation of missing levels, and the dialogue
 * with the user built on top of them. The path check returns 0 for success, 1 for an invalid path
 * and 2 for a level that cannot be made; its flag chooses between judging the text only and
 * creating the folders. The validation adds messages and the result -1 for a user who declines.
 * Tests work in a new temporary folder and look at the disk afterwards, because a refusal must
 * leave nothing behind.
 */
#include "sources/OutputFolder.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <string>

#include "support/FakePrompter.h"
#include "support/TempDir.h"

namespace {

// With lstat, a link to a folder does not count as a folder.
bool IsDir(const std::string& path) {
    struct stat st {};
    return ::lstat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

bool IsEmptyDir(const std::string& path) {
    return std::filesystem::is_empty(path);
}

std::string Invalid(const std::string& path) {
    return "The folder:\n\n" + path + "\n\nis invalid. Please reenter.";
}
std::string Missing(const std::string& path) {
    return "The folder:\n\n" + path + "\n\ndoes not exist. Do you want the folder to be created?";
}
std::string Uncreatable(const std::string& path) {
    return "The folder:\n\n" + path + "\n\ncan not be created. Please double check.";
}

TEST(OutputFolderTest, FolderNames) {
    // A dot or blank at either end makes a name invalid, and so does a tab there, while a tab in
    // the middle passes. Bytes above 127, such as the UTF-8 pair in the last row, are accepted.
    const struct {
        const char* segment;
        bool valid;
    } cases[] = {
        {"videos", true},      {"my videos", true}, {"a.b", true},    {"x", true},
        {"v1-2_3(4)", true},   {"", false},         {".", false},     {"..", false},
        {".hidden", false},    {"name.", false},    {" name", false}, {"name ", false},
        {"\tname", false},     {"name\t", false},   {"a\"b", false},  {"a*b", false},
        {"a/b", false},        {"a:b", false},      {"a<b", false},   {"a>b", false},
        {"a?b", false},        {"a\\b", false},     {"a|b", false},   {"a\tb", true},
        {"caf\xc3\xa9", true},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(IsValidFolderName(c.segment), c.valid) << '[' << c.segment << ']';
    }
}

// With the flag true only the text is judged. The path must start with a slash and each level must
// be a valid name, so a trailing or doubled slash fails as an empty level. The root alone is the
// exception and passes.
TEST(OutputFolderTest, PathsCheckedWithoutTouchingTheDisk) {
    TempDir dir;
    const std::string base = dir.path();  // ends in '/'
    const struct {
        std::string path;
        int result;
    } cases[] = {
        {"/", 0},
        {base + "new", 0},
        {base + "new/deeper", 0},
        {base + "my videos/out", 0},
        {"", 1},
        {"relative/path", 1},
        {"~/videos", 1},
        {base + "new/", 1},
        {"//", 1},
        {"//new", 1},
        {base + "new//deeper", 1},
        {base + "new/./deeper", 1},
        {base + "new/../deeper", 1},
        {base + "new/.", 1},
        {base + "new/ deeper", 1},
        {base + "new/deeper ", 1},
        {base + "new/dee:per", 1},
        {base + "new/dee?per", 1},
        {base + "new/dee\\per", 1},
        {base + "new/dee|per", 1},
        {base + "bad*/deeper", 1},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(CheckFolderPath(c.path, true), c.result) << c.path;
    }
    EXPECT_TRUE(IsEmptyDir(base));
}

TEST(OutputFolderTest, CreateModeMakesEveryLevel) {
    TempDir dir;
    EXPECT_EQ(CheckFolderPath(dir / "one/two/three", false), 0);
    EXPECT_TRUE(IsDir(dir / "one/two/three"));
    EXPECT_EQ(CheckFolderPath(dir / "one/two/three", false), 0);  // already there
    EXPECT_EQ(CheckFolderPath("/", false), 0);
}

TEST(OutputFolderTest, CreateModeReportsALevelThatCannotBeMade) {
    TempDir dir;
    WriteFile(dir / "file", "x");
    // The path is well formed, so the result is 2 and not 1: a plain file stands where a folder is
    // needed, as the last level or above it.
    EXPECT_EQ(CheckFolderPath(dir / "file", false), 2);
    EXPECT_EQ(CheckFolderPath(dir / "file/below", false), 2);
    EXPECT_FALSE(IsDir(dir / "file/below"));
}

TEST(OutputFolderTest, CreateModeInAFolderWithoutWriteAccessFails) {
    // Root ignores the missing write permission, so the folder would be created and the test would
    // fail for the wrong reason.
    if (::geteuid() == 0) {
        GTEST_SKIP() << "root may write anywhere";
    }
    TempDir dir;
    ASSERT_TRUE(std::filesystem::create_directory(dir / "locked"));
    ::chmod((dir / "locked").c_str(), 0555);
    // Creation goes from the top down, so it stops at new and never gets to deeper.
    EXPECT_EQ(CheckFolderPath(dir / "locked/new/deeper", false), 2);
    EXPECT_FALSE(IsDir(dir / "locked/new"));
}

TEST(OutputFolderTest, AnExistingFolderIsAcceptedSilently) {
    TempDir dir;
    ASSERT_TRUE(std::filesystem::create_directory(dir / "out"));
    for (const std::string& path : {dir / "out", std::string("/")}) {
        // A new prompter for each path keeps one path's messages out of the next check.
        FakePrompter prompter;
        EXPECT_EQ(ValidateFolder(path, prompter, "Title"), 0) << path;
        EXPECT_TRUE(prompter.shown.empty()) << path;
    }
}

TEST(OutputFolderTest, AnInvalidPathIsRefusedAndNothingIsCreated) {
    TempDir dir;
    const std::string cases[] = {
        "relative/out",       dir / "new/",        dir / "new//out",
        dir / "new/out:1",    dir / "new/.out",    dir / "new/out/..",
        dir / "new/mid /out", dir / "new/a|b/out", dir / "new/out/last?",
    };
    for (const std::string& path : cases) {
        FakePrompter prompter;
        EXPECT_EQ(ValidateFolder(path, prompter, "Choose"), 1) << path;
        ASSERT_EQ(prompter.shown.size(), 1u) << path;
        EXPECT_EQ(prompter.shown[0].text, Invalid(path));
        EXPECT_EQ(prompter.shown[0].title, "Choose");
        EXPECT_EQ(prompter.shown[0].buttons, Prompter::Buttons::Ok);
        // In new/mid /out the first level is valid, so the whole path has to be checked before any
        // level is created.
        EXPECT_TRUE(IsEmptyDir(dir.path())) << path;
    }
}

TEST(OutputFolderTest, AMissingFolderIsCreatedOnlyWhenTheUserAgrees) {
    TempDir dir;
    const std::string path = dir / "new/out";
    {
        FakePrompter prompter;
        prompter.script = {Prompter::Answer::No};
        // Declining has its own result, apart from 1 for an invalid path and 2 for a failed
        // creation.
        EXPECT_EQ(ValidateFolder(path, prompter, "Choose"), -1);
        ASSERT_EQ(prompter.shown.size(), 1u);
        EXPECT_EQ(prompter.shown[0].text, Missing(path));
        EXPECT_EQ(prompter.shown[0].title, "Choose");
        EXPECT_EQ(prompter.shown[0].buttons, Prompter::Buttons::YesNo);
        EXPECT_EQ(prompter.shown[0].icon, Prompter::Icon::Question);
        // The second half uses the same path and expects the question again, so it depends on
        // nothing having been created here.
        EXPECT_TRUE(IsEmptyDir(dir.path()));
    }
    {
        FakePrompter prompter;
        prompter.script = {Prompter::Answer::Yes};
        EXPECT_EQ(ValidateFolder(path, prompter, "Choose"), 0);
        ASSERT_EQ(prompter.shown.size(), 1u);
        EXPECT_EQ(prompter.shown[0].text, Missing(path));
        EXPECT_TRUE(IsDir(dir / "new"));
        EXPECT_TRUE(IsDir(path));
    }
}

TEST(OutputFolderTest, AFolderThatCannotBeCreatedIsReported) {
    TempDir dir;
    WriteFile(dir / "taken", "a file where a level should be");
    const std::string path = dir / "taken/out";
    FakePrompter prompter;
    prompter.script = {Prompter::Answer::Yes};
    // The path reads as valid and does not exist, so the user is asked first. The file in the way
    // shows only when creation is tried after the Yes, which brings the second message.
    EXPECT_EQ(ValidateFolder(path, prompter, "Choose"), 2);
    ASSERT_EQ(prompter.shown.size(), 2u);
    EXPECT_EQ(prompter.shown[0].text, Missing(path));
    EXPECT_EQ(prompter.shown[1].text, Uncreatable(path));
    EXPECT_EQ(prompter.shown[1].title, "Choose");
    EXPECT_EQ(prompter.shown[1].buttons, Prompter::Buttons::Ok);
    // The file in the way must be neither replaced nor emptied.
    EXPECT_EQ(ReadFile(dir / "taken"), "a file where a level should be");
}

}  // namespace
