/*
 * Checks how command line arguments become a list of source files. Extensions are taken from a
 * file dialog filter, paths are read from a stream, and Add turns a file or folder into entries of
 * sources(). An argument that cannot be used stays in that list with its problem text, while a
 * usable one has an empty problem. The folder cases build real files in a TempDir.
 */
#include "cli/SourceArguments.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <sstream>

#include "platform/PathUtils.h"
#include "support/TempDir.h"

namespace {

using Paths = std::vector<std::string>;

// Keeps the order of sources() and takes entries with a problem too.
Paths PathsOf(const SourceArguments& a) {
    Paths paths;
    for (const SourceArguments::Source& s : a.sources()) {
        paths.push_back(s.path);
    }
    return paths;
}

TEST(SourceArguments, TheFiltersExtensions) {
    // Extensions come out in lower case, in order of first appearance and without repeats; *.*
    // adds none.
    EXPECT_EQ(SourceArguments::ExtensionsOfFilter(
                  "Video Files|*.avi;*.MPG;*.avi|Audio|*.mp3|All Files|*.*||"),
              (Paths{"avi", "mpg", "mp3"}));
    EXPECT_TRUE(SourceArguments::ExtensionsOfFilter("").empty());
}

TEST(SourceArguments, PathListsByLineOrByNul) {
    // The carriage return and the empty line vanish, the last line counts without a line break,
    // and a backslash stays part of the name.
    std::istringstream lines("/a b.avi\r\n\n/c.avi\n/d\\e.avi");
    EXPECT_EQ(SourceArguments::ReadPathList(lines, false),
              (Paths{"/a b.avi", "/c.avi", "/d\\e.avi"}));
    const char bytes[] = "/line\nbreak.avi\0/x.avi\0\0";
    // The length is passed because the text holds NULs; the 1 taken off is the literal's own
    // terminator.
    std::istringstream nul(std::string(bytes, sizeof bytes - 1));
    EXPECT_EQ(SourceArguments::ReadPathList(nul, true), (Paths{"/line\nbreak.avi", "/x.avi"}));
}

TEST(SourceArguments, AFolderGivesItsMediaFilesSortedAndCaseBlind) {
    TempDir dir;
    // The names avi and .avi must not count as having the extension avi.
    for (const char* f : {"b.avi", "A.AVI", "c.Mp4", "notes.txt", "avi", ".avi", "sub/d.avi"}) {
        std::filesystem::create_directories((dir / f).substr(0, (dir / f).rfind('/')));
        WriteFile(dir / f, "x");
    }
    std::filesystem::create_directory(dir / "folder.avi");  // a folder is no file
    SourceArguments flat({"avi", "mp4"}, false);
    flat.Add(dir.path());
    EXPECT_EQ(PathsOf(flat), (Paths{dir / "A.AVI", dir / "b.avi", dir / "c.Mp4"}));
    SourceArguments deep({"avi", "mp4"}, true);
    // The trailing slash must not show up doubled in the paths found.
    deep.Add(dir.path() + "/");
    EXPECT_EQ(PathsOf(deep),
              (Paths{dir / "A.AVI", dir / "b.avi", dir / "c.Mp4", dir / "sub/d.avi"}));
    for (const SourceArguments::Source& s : deep.sources()) {
        EXPECT_EQ(s.problem, "") << s.path;
    }
}

TEST(SourceArguments, WhatCannotBeUsedComesWithTheSystemsReason) {
    TempDir dir;
    std::filesystem::create_directory(dir / "empty");
    WriteFile(dir / "file.avi", "x");
    SourceArguments a({"avi"}, false);
    a.Add(dir / "missing.avi");
    a.Add(dir / "file.avi/below.avi");
    a.Add(dir / "empty");
    a.Add("-");
    a.Add(dir / "file.avi");
    // The name has a media extension, so the file type must decide. Nobody writes to this pipe, so
    // a plain open for reading would hang the test.
    ASSERT_EQ(::mkfifo((dir / "pipe.avi").c_str(), 0600), 0);
    a.Add(dir / "pipe.avi");  // refused, not waited on
    a.Add("/dev/null");
    const auto& s = a.sources();
    // Each Add above leaves one entry, in the order of the calls.
    ASSERT_EQ(s.size(), 7u);
    EXPECT_EQ(s[0].problem, "No such file or directory");
    EXPECT_EQ(s[1].problem, "Not a directory");
    EXPECT_NE(s[2].problem.find("a folder without media files"), std::string::npos);
    EXPECT_NE(s[3].problem.find("--files-from -"), std::string::npos);
    EXPECT_EQ(s[4].problem, "");
    EXPECT_EQ(s[5].problem, "not a regular file");
    EXPECT_EQ(s[6].problem, "not a regular file");
}

TEST(SourceArguments, ARelativePathBecomesAbsolute) {
    SourceArguments a({"avi"}, false);
    a.Add("some/../where.avi");
    ASSERT_EQ(a.sources().size(), 1u);
    // The .. is folded away although the test makes no folder called some.
    EXPECT_EQ(a.sources()[0].path, std::filesystem::current_path() / "where.avi");
}

}  // namespace
