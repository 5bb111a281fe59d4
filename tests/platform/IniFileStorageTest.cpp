/*
 * Runs INI reads and writes against real files in a temporary folder, then looks at what is left
 * on disk: the bytes, the mode, the links and the folder's entries. Whole files are compared to
 * catch changes beside the one asked for, and folders are listed to catch a temporary file left
 * behind. The helpers at the top go straight to system calls, so they do not depend on the code
 * under test. Two tests that rest on permission bits skip themselves for root. The last test calls
 * Save directly, in a child process.
 */
#include <dirent.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <random>
#include <string>
#include <vector>

#include "ChildProcess.h"
#include "platform/IniFile.h"
#include "support/TempDir.h"

namespace {

// Dot files stay in the list, so a hidden temporary file would show. Sorting is needed because
// readdir promises no order. A folder that cannot be opened gives the same empty list as an empty
// one.
std::vector<std::string> FolderEntries(const std::string& folder) {
    std::vector<std::string> names;
    if (DIR* d = ::opendir(folder.c_str())) {
        while (const dirent* e = ::readdir(d)) {
            const std::string name = e->d_name;
            if (name != "." && name != "..") {
                names.push_back(name);
            }
        }
        ::closedir(d);
    }
    std::sort(names.begin(), names.end());
    return names;
}

// lstat looks at the entry itself, so a link whose target is missing still counts as existing.
bool Exists(const std::string& path) {
    struct stat st {};
    return ::lstat(path.c_str(), &st) == 0;
}

// Follows links, so a link answers with its target's mode. The mask drops the file-type bits; a
// failed stat gives 0.
mode_t ModeOf(const std::string& path) {
    struct stat st {};
    return ::stat(path.c_str(), &st) == 0 ? st.st_mode & 07777 : 0;
}

// Reads by explicit offset, taking the length gathered so far as the next position, so the
// descriptor's own position does not matter. End of file and a read error both end the loop.
std::string ReadFd(int fd) {
    std::string text;
    char buffer[256];
    ssize_t n;
    while ((n = ::pread(fd, buffer, sizeof buffer, static_cast<off_t>(text.size()))) > 0) {
        text.append(buffer, static_cast<std::size_t>(n));
    }
    return text;
}

TEST(IniFileTest, MissingFileReadsAsEmpty) {
    TempDir dir;
    const std::string path = dir / "missing.ini";
    EXPECT_EQ(ReadIniString(path, "s", "k", "fallback", 64), "fallback");
    EXPECT_EQ(ReadIniInt(path, "s", "k", 77), 77);
    // The document starts with content to show that loading a missing file succeeds and also
    // clears what was there.
    IniDocument doc("[stale]\nk=v\n");
    EXPECT_TRUE(IniDocument::TryLoad(path, &doc));
    EXPECT_TRUE(doc.SectionNames().empty());
    EXPECT_EQ(IniDocument::Load(path).ToText(), "");
    EXPECT_FALSE(Exists(path));
}

TEST(IniFileTest, WriteCreatesAMissingFileAndReadsBack) {
    TempDir dir;
    const std::string path = dir / "new.ini";
    ASSERT_TRUE(WriteIniString(path, "Sec", "Key", "Value"));
    // "sec" must find the "Sec" written just before. A second section would show up in
    // SectionNames below.
    ASSERT_TRUE(WriteIniString(path, "sec", "Number", "-12"));
    EXPECT_EQ(ReadIniString(path, "SEC", "key", "", 64), "Value");
    EXPECT_EQ(ReadIniInt(path, "Sec", "number", 0), -12);
    EXPECT_EQ(IniDocument::Load(path).SectionNames(), std::vector<std::string>{"Sec"});
    EXPECT_EQ(FolderEntries(dir.path()), std::vector<std::string>{"new.ini"});
}

TEST(IniFileTest, WriteKeepsOtherLinesByteForByte) {
    TempDir dir;
    const std::string path = dir / "keep.ini";
    const std::string before =
        ";comment without space\n"
        "\n"
        "[Main]\n"
        "Width = 640\n"
        "   Unknown Thing  =  \"quoted\"  \n"
        "\t\n"
        "[Other]\n"
        "Width=1\n";
    WriteFile(path, before);
    ASSERT_TRUE(WriteIniString(path, "MAIN", "width", "1280"));
    std::string expected = before;
    // Three characters are swapped and nothing else, so the blanks around '=' on that line must
    // survive the write too.
    expected.replace(expected.find("640"), 3, "1280");
    EXPECT_EQ(ReadFile(path), expected);
}

TEST(IniFileTest, CrlfFileStaysCrlf) {
    TempDir dir;
    const std::string path = dir / "dos.ini";
    WriteFile(path, "[a]\r\nk=1\r\n; c\r\n");
    EXPECT_EQ(ReadIniInt(path, "a", "k", 0), 1);
    ASSERT_TRUE(WriteIniString(path, "a", "k", "2"));
    // The new key lands after the last key and before the comment, and its line takes the file's
    // CRLF ending.
    ASSERT_TRUE(WriteIniString(path, "a", "n", "3"));
    EXPECT_EQ(ReadFile(path), "[a]\r\nk=2\r\nn=3\r\n; c\r\n");
}

TEST(IniFileTest, RefusedWriteLeavesFileAlone) {
    TempDir dir;
    const std::string path = dir / "inject.ini";
    const std::string before = "[a]\nk=old\n";
    WriteFile(path, before);
    EXPECT_FALSE(WriteIniString(path, "a", "k", "x\n[b]\ny=1"));
    EXPECT_FALSE(WriteIniString(path, "a", "k\r\nz", "1"));
    EXPECT_EQ(ReadFile(path), before);
    // A refused write must not create the file either, hence the folder listing after it.
    EXPECT_FALSE(WriteIniString(dir / "absent.ini", "a\n", "k", "v"));
    EXPECT_EQ(FolderEntries(dir.path()), std::vector<std::string>{"inject.ini"});
}

TEST(IniFileTest, DirectoryAtThePathIsNeitherReadNorReplaced) {
    TempDir dir;
    const std::string path = dir / "settings.ini";
    ASSERT_EQ(::mkdir(path.c_str(), 0700), 0);
    // The file inside proves later that the folder was left as it was, not removed and made anew.
    WriteFile(path + "/inside", "data");
    IniDocument doc;
    EXPECT_FALSE(IniDocument::TryLoad(path, &doc));
    EXPECT_FALSE(WriteIniString(path, "s", "k", "v"));
    struct stat st {};
    ASSERT_EQ(::lstat(path.c_str(), &st), 0);
    EXPECT_TRUE(S_ISDIR(st.st_mode));
    EXPECT_EQ(ReadFile(path + "/inside"), "data");
    EXPECT_EQ(FolderEntries(dir.path()), std::vector<std::string>{"settings.ini"});
    // The plain read hides the failure behind the default; TryLoad is the call that reports it.
    EXPECT_EQ(ReadIniString(path, "s", "k", "def", 16), "def");
}

TEST(IniFileTest, UnreadableFileIsNotClobbered) {
    if (::geteuid() == 0) {
        GTEST_SKIP() << "root reads every file";
    }
    TempDir dir;
    const std::string path = dir / "secret.ini";
    WriteFile(path, "[s]\nk=keep\n");
    // Writable but not readable: a writer that took the failed read for an empty file would drop
    // k=keep.
    ASSERT_EQ(::chmod(path.c_str(), 0200), 0);
    IniDocument doc;
    EXPECT_FALSE(IniDocument::TryLoad(path, &doc));
    EXPECT_FALSE(WriteIniString(path, "s", "k", "lost"));
    ASSERT_EQ(::chmod(path.c_str(), 0600), 0);
    EXPECT_EQ(ReadFile(path), "[s]\nk=keep\n");
}

TEST(IniFileTest, SaveReplacesTheFileAsAWhole) {
    TempDir dir;
    const std::string path = dir / "atomic.ini";
    WriteFile(path, "[s]\nk=old\n");
    // This descriptor stays tied to the old file even after another file takes over its name.
    // Writing in place would change what it reads.
    const int oldFd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    ASSERT_GE(oldFd, 0);
    ASSERT_TRUE(WriteIniString(path, "s", "k", "new"));
    // A reader that opened the old file still sees it whole: the new text came by rename.
    EXPECT_EQ(ReadFd(oldFd), "[s]\nk=old\n");
    ::close(oldFd);
    EXPECT_EQ(ReadFile(path), "[s]\nk=new\n");
    EXPECT_EQ(FolderEntries(dir.path()), std::vector<std::string>{"atomic.ini"});
}

TEST(IniFileTest, SaveKeepsTheFileMode) {
    // chmod sets these exactly, whatever the umask. A replacement file created afresh would lose
    // bits: under umask 022, 0660 would turn into 0640.
    const mode_t modes[] = {0600, 0640, 0604, 0644, 0660, 0755};
    for (const mode_t mode : modes) {
        TempDir dir;
        const std::string path = dir / "mode.ini";
        WriteFile(path, "[s]\nk=1\n");
        ASSERT_EQ(::chmod(path.c_str(), mode), 0);
        ASSERT_TRUE(WriteIniString(path, "s", "k", "2")) << std::oct << mode;
        EXPECT_EQ(ModeOf(path), mode) << std::oct << mode;
        EXPECT_EQ(ReadIniInt(path, "s", "k", 0), 2);
    }
}

TEST(IniFileTest, SaveWritesThroughASymlink) {
    TempDir dir;
    ASSERT_EQ(::mkdir((dir / "real").c_str(), 0700), 0);
    const std::string target = dir / "real/target.ini";
    const std::string link = dir / "link.ini";
    WriteFile(target, "[s]\nk=1\n");
    ASSERT_EQ(::chmod(target.c_str(), 0640), 0);
    // The target is relative to the link's folder, not to the working directory, so the writer has
    // to resolve it from there.
    ASSERT_EQ(::symlink("real/target.ini", link.c_str()), 0);

    ASSERT_TRUE(WriteIniString(link, "s", "k", "2"));
    // The second write goes through the link again, which shows that the first one did not turn it
    // into a plain file.
    ASSERT_TRUE(WriteIniString(link, "t", "x", "y"));

    struct stat st {};
    ASSERT_EQ(::lstat(link.c_str(), &st), 0);
    EXPECT_TRUE(S_ISLNK(st.st_mode));
    // readlink adds no closing NUL; the zeroed buffer and the spare byte supply it.
    char buffer[256] = {};
    ASSERT_GT(::readlink(link.c_str(), buffer, sizeof buffer - 1), 0);
    EXPECT_STREQ(buffer, "real/target.ini");
    EXPECT_EQ(ReadIniInt(target, "s", "k", 0), 2);
    EXPECT_EQ(ReadIniString(target, "t", "x", "", 8), "y");
    EXPECT_EQ(ModeOf(target), 0640u);
    // Both folders are listed, because a temporary file could have been left beside the link or
    // beside the target.
    EXPECT_EQ(FolderEntries(dir.path()), (std::vector<std::string>{"link.ini", "real"}));
    EXPECT_EQ(FolderEntries(dir / "real"), std::vector<std::string>{"target.ini"});
}

TEST(IniFileTest, SaveThroughADanglingSymlinkCreatesItsTarget) {
    TempDir dir;
    ASSERT_EQ(::mkdir((dir / "real").c_str(), 0700), 0);
    const std::string link = dir / "link.ini";
    ASSERT_EQ(::symlink("real/not-yet.ini", link.c_str()), 0);

    // Resolving must work although the target does not exist yet; its folder does.
    ASSERT_TRUE(WriteIniString(link, "s", "k", "v"));

    struct stat st {};
    ASSERT_EQ(::lstat(link.c_str(), &st), 0);
    EXPECT_TRUE(S_ISLNK(st.st_mode)) << "the link was replaced by a file";
    EXPECT_EQ(ReadIniString(dir / "real/not-yet.ini", "s", "k", "", 8), "v");
}

TEST(IniFileTest, MissingFolderIsAnsweredWithFalse) {
    TempDir dir;
    // The missing folders are not created on the way, as the empty listing shows.
    EXPECT_FALSE(WriteIniString(dir / "no/such/folder.ini", "s", "k", "v"));
    EXPECT_TRUE(FolderEntries(dir.path()).empty());
}

TEST(IniFileTest, ReadOnlyFolderStillLetsAWritableFileChange) {
    if (::geteuid() == 0) {
        GTEST_SKIP() << "root writes into every folder";
    }
    TempDir dir;
    ASSERT_EQ(::mkdir((dir / "locked").c_str(), 0700), 0);
    const std::string path = dir / "locked/s.ini";
    WriteFile(path, "[s]\nk=1\n");
    // With mode 0500 no new entry can be made in the folder, so a temporary file and a rename are
    // out. The write can still succeed by changing the existing file in place.
    ASSERT_EQ(::chmod((dir / "locked").c_str(), 0500), 0);
    EXPECT_TRUE(WriteIniString(path, "s", "k", "2"));
    EXPECT_EQ(ReadIniInt(path, "s", "k", 0), 2);

    // Now the file refuses writing as well, which leaves no way to save. It stays readable, so its
    // content can be checked.
    ASSERT_EQ(::chmod(path.c_str(), 0400), 0);
    EXPECT_FALSE(WriteIniString(path, "s", "k", "3"));
    EXPECT_EQ(ReadFile(path), "[s]\nk=2\n");
}

TEST(IniFileTest, RandomBytesFileIsAnsweredNotCrashedOn) {
    TempDir dir;
    const std::string path = dir / "noise.ini";
    // The fixed seed gives the same noise in each run, so a failure can be repeated.
    std::mt19937 rng(4242);
    std::string noise(50000, '\0');
    // About one byte in seven comes from the six that shape INI lines, NUL among them; the rest
    // are arbitrary.
    for (auto& c : noise) {
        c = static_cast<char>(rng() % 7 == 0 ? "\n[=\0\r;"[rng() % 6] : rng());
    }
    WriteFile(path, noise);
    // The answers are ignored here; what counts is that the calls return. The write below must
    // still read back from the noise.
    ReadIniString(path, "s", "k", "", 256);
    ReadIniInt(path, std::string(1, '\0'), "\n", 0);
    ASSERT_TRUE(WriteIniString(path, "Clean", "Key", "clean value"));
    EXPECT_EQ(ReadIniString(path, "clean", "key", "", 256), "clean value");
}

}  // namespace

// A disk that fills while the settings are written, played by a file-size limit: the save fails,
// the old file stays whole and no temporary file is left.
TEST(IniFileTest, AFullDiskLeavesTheOldFileWhole) {
    TempDir dir;
    const std::string path = dir / "s.ini";
    const std::string before = "[main]\nOutputFolder=/old/\n";
    WriteFile(path, before);
    // The size limit and the ignored signal stay in the child and cannot disturb later tests. Left
    // alone, SIGXFSZ would kill the process at the limit; ignored, it lets the write fail with an
    // error that Save can report.
    const int saved = RunInChild([&] {
        ::signal(SIGXFSZ, SIG_IGN);
        const rlimit limit{4096, 4096};
        ::setrlimit(RLIMIT_FSIZE, &limit);
        IniDocument doc(before);
        // The 10000-byte value goes well past the 4096-byte limit, so the save breaks off partway
        // through.
        doc.SetString("main", "Notes", std::string(10000, 'x'));
        return doc.Save(path) ? 1 : 0;
    });
    EXPECT_EQ(saved, 0);
    EXPECT_EQ(ReadFile(path), before);
    EXPECT_EQ(FolderEntries(dir.path()), std::vector<std::string>{"s.ini"});
}
