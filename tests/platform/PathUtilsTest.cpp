/*
 * Runs the path helpers against real files in fresh TempDirs and checks both the answer and what
 * is left on disk. The helpers that make or delete answer 1 for success and 0 for refusal, while
 * GetFreeSpaceMB uses -1 for failure, because 0 is a possible amount. Where a deletion is refused,
 * a kept file is read again, since a 0 returned after half a deletion would be no refusal. The
 * checks go through lstat, so a link is judged as itself and not by its target.
 */
#include "platform/PathUtils.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdint>
#include <string>

#include "ChildProcess.h"
#include "support/TempDir.h"

namespace {

bool IsDir(const std::string& path) {
    struct stat st {};
    return ::lstat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

bool IsFile(const std::string& path) {
    struct stat st {};
    return ::lstat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

bool Exists(const std::string& path) {
    struct stat st {};
    return ::lstat(path.c_str(), &st) == 0;
}

TEST(PathUtilsTest, MakeFolderPathCreatesEveryLevel) {
    // Each form means the same two levels; an empty piece between or after slashes is not a level
    // of its own.
    const char* suffixes[] = {"A/B", "A/B/", "A//B", "A/B//"};
    for (const char* suffix : suffixes) {
        TempDir base;
        EXPECT_EQ(MakeFolderPath(base / suffix), 1) << suffix;
        EXPECT_TRUE(IsDir(base / "A")) << suffix;
        EXPECT_TRUE(IsDir(base / "A/B")) << suffix;
        EXPECT_EQ(MakeFolderPath(base / suffix), 1) << "again: " << suffix;
    }
    EXPECT_EQ(MakeFolderPath(""), 1);
    TempDir existing;
    EXPECT_EQ(MakeFolderPath(existing.path()), 1);
}

TEST(PathUtilsTest, MakeFolderPathStopsAtAFile) {
    TempDir base;
    WriteFile(base / "A", "a file, not a folder");
    // A is a file, so B can't be made in it, and the file must not be replaced to make room.
    EXPECT_EQ(MakeFolderPath(base / "A/B"), 0);
    EXPECT_EQ(MakeFolderPath(base / "A/B/C/"), 0);
    EXPECT_TRUE(IsFile(base / "A"));
    EXPECT_EQ(ReadFile(base / "A"), "a file, not a folder");
    EXPECT_FALSE(Exists(base / "A/B"));
}

TEST(PathUtilsTest, DeleteFolderTreeRemovesEverything) {
    TempDir dir;
    const std::string tree = dir / "tree";
    ASSERT_EQ(MakeFolderPath(tree + "/a/b/c"), 1);
    WriteFile(tree + "/top.txt", "1");
    WriteFile(tree + "/a/b/c/deep.txt", "2");
    // Names that begin with a dot must go too, or the folder around them could not be removed.
    WriteFile(tree + "/a/.hidden", "3");
    EXPECT_EQ(DeleteFolderTree(tree + "/"), 1);
    EXPECT_FALSE(Exists(tree));
    EXPECT_TRUE(IsDir(dir.path()));
}

TEST(PathUtilsTest, DeleteFolderTreeDoesNotFollowLinks) {
    TempDir dir;
    const std::string outside = dir / "outside";
    ASSERT_EQ(MakeFolderPath(outside + "/sub"), 1);
    WriteFile(outside + "/precious.txt", "keep");
    WriteFile(outside + "/sub/also.txt", "keep");
    const std::string tree = dir / "tree";
    ASSERT_EQ(MakeFolderPath(tree + "/inner"), 1);
    // Both links lead out of the tree, one to a folder and one to a file. Deleting has to remove
    // the link itself; going through it would empty outside.
    ASSERT_EQ(::symlink(outside.c_str(), (tree + "/folder-link").c_str()), 0);
    ASSERT_EQ(::symlink((outside + "/precious.txt").c_str(), (tree + "/inner/file-link").c_str()),
              0);

    EXPECT_EQ(DeleteFolderTree(tree + "/"), 1);
    EXPECT_FALSE(Exists(tree));
    EXPECT_EQ(ReadFile(outside + "/precious.txt"), "keep");
    EXPECT_EQ(ReadFile(outside + "/sub/also.txt"), "keep");

    // A link named as the folder itself is not a folder to empty.
    const std::string link = dir / "link-to-outside";
    ASSERT_EQ(::symlink(outside.c_str(), link.c_str()), 0);
    // With a slash at the end the system resolves the link and shows the folder behind it, so the
    // slash has to be cut before the type is looked at.
    EXPECT_EQ(DeleteFolderTree(link + "/"), 0);
    EXPECT_EQ(ReadFile(outside + "/precious.txt"), "keep");
}

TEST(PathUtilsTest, DeleteFolderTreeRefusesWhatIsNoFolder) {
    TempDir dir;
    WriteFile(dir / "file", "x");
    EXPECT_EQ(DeleteFolderTree(dir / "missing/"), 0);
    EXPECT_EQ(DeleteFolderTree(dir / "file/"), 0);
    EXPECT_EQ(ReadFile(dir / "file"), "x");
    EXPECT_EQ(DeleteFolderTree(""), 0);
}

// The root itself is only ever tried inside a child shut in a test folder, so a failure
// empties nothing but that folder.
TEST(PathUtilsTest, DeleteFolderTreeNeverTakesTheRoot) {
    const char* roots[] = {"/", "//", "///"};
    for (const char* root : roots) {
        TempDir jail;
        ASSERT_EQ(MakeFolderPath(jail / "sub"), 1);
        WriteFile(jail / "sub/sentinel", "still here");
        // Every root in the list names the same folder. The answer comes back as the child's
        // result, so 0 is the refusal, and the sentinel shows that nothing was deleted first.
        const int result = RunConfined(jail.path(), [&] { return DeleteFolderTree(root); });
        if (result == kNoConfinement) {
            GTEST_SKIP() << "cannot shut a child in a folder here";
        }
        EXPECT_EQ(result, 0) << root;
        EXPECT_EQ(ReadFile(jail / "sub/sentinel"), "still here") << root;
    }
}

TEST(PathUtilsTest, FileAndFolderExist) {
    TempDir dir;
    WriteFile(dir / "file.txt", "x");
    ASSERT_EQ(::mkdir((dir / "folder").c_str(), 0700), 0);
    const struct {
        std::string path;
        int file;  // -1: either answer will do
        int folder;
    } cases[] = {
        {"", 0, 0},
        {dir / "file.txt", 1, 0},
        {dir / "folder", -1, 1},
        {dir / "folder/", -1, 1},
        {dir / "missing", 0, 0},
        {dir / "file.txt/", 0, 0},
    };
    for (const auto& c : cases) {
        // FileExists is left open for folders, with or without a slash; FolderExists is checked
        // for each row.
        if (c.file >= 0) {
            EXPECT_EQ(FileExists(c.path), c.file) << c.path;
        }
        EXPECT_EQ(FolderExists(c.path), c.folder) << c.path;
    }
}

TEST(PathUtilsTest, FreeSpace) {
    TempDir dir;
    EXPECT_GE(GetFreeSpaceMB(dir.path()), 0);
    EXPECT_EQ(GetFreeSpaceMB(dir / "missing/folder"), -1);
    EXPECT_EQ(GetFreeSpaceMB(""), -1);
}

TEST(PathUtilsTest, GetFolderOfPath) {
    const struct {
        const char* path;
        const char* folder;
    } cases[] = {
        {"/a/b/c.avi", "/a/b/"}, {"c.avi", ""},        {"", ""}, {"/c.avi", "/"}, {"a/b/", "a/b/"},
        {"a\\b.avi", ""},        {"x/a\\b.avi", "x/"},
    };
    // The folder is what stands up to and including the last slash, so a/b/ stays whole and c.avi
    // gives nothing. A backslash is an ordinary character here: x/a\b.avi gives x/.
    for (const auto& c : cases) {
        EXPECT_EQ(GetFolderOfPath(c.path), c.folder) << c.path;
    }
}

TEST(PathUtilsTest, AppFolderHoldsThisTestProgram) {
    const std::string folder = GetAppFolder();
    ASSERT_FALSE(folder.empty());
    EXPECT_EQ(folder.front(), '/');
    EXPECT_EQ(folder.back(), '/');
    EXPECT_TRUE(IsFile(folder + "platform_tests")) << folder;
    EXPECT_EQ(GetFolderOfPath(folder + "x"), folder);
}

}  // namespace

// What a dead tool left is removed; what stood there before, a link or a folder never is.
TEST(PathUtilsTest, RemoveFileMadeSinceTakesOnlyAFreshRegularFile) {
    TempDir dir;
    WriteFile(dir / "target", "keep");
    const int64_t now = static_cast<int64_t>(::time(nullptr));
    struct Case {
        const char* name;
        const char* kind;  // file, old file, link, folder
        int removed;
    } cases[] = {
        {"fresh", "file", 1},    {"older", "old file", 0}, {"link", "link", 0},
        {"folder", "folder", 0}, {"missing", "", 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string path = dir / c.name;
        const std::string kind = c.kind;
        if (kind == "file" || kind == "old file") {
            WriteFile(path, "partial");
        }
        if (kind == "old file") {
            const timespec times[2] = {{now - 3600, 0}, {now - 3600, 0}};
            ASSERT_EQ(::utimensat(AT_FDCWD, path.c_str(), times, 0), 0);
        } else if (kind == "link") {
            ASSERT_EQ(::symlink((dir / "target").c_str(), path.c_str()), 0);
        } else if (kind == "folder") {
            ASSERT_EQ(::mkdir(path.c_str(), 0700), 0);
        }
        // The limit is one second before now, so a file stamped just before the clock was read
        // still counts as fresh. With now at 10000 the limit is 9999: the old file at 6400 stays.
        // The link and the folder are new, so only their kind saves them.
        EXPECT_EQ(RemoveFileMadeSince(path, now - 1), c.removed);
        // A missing path also gives 0 but must not appear; the empty kind tells it from what was
        // left in place.
        EXPECT_EQ(Exists(path), c.removed == 0 && !kind.empty());
    }
    EXPECT_EQ(ReadFile(dir / "target"), "keep");
}
