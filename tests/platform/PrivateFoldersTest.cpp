/*
 * Checks that different names turn into different file names, and that the temp and runtime
 * folders are open to their user alone. XDG_RUNTIME_DIR comes first when it names a private
 * folder; otherwise the temp folder goes under TMPDIR or /tmp, and the runtime folder under /tmp.
 * The tests set these variables before the call and look at the result with lstat, so that a link
 * is not taken for the folder behind it. What touches /tmp runs in a confined child, which leaves
 * its answer in a file for the parent.
 */
#include "platform/PrivateFolders.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <set>
#include <string>
#include <vector>

#include "ChildProcess.h"
#include "support/TempDir.h"

namespace {

struct Status {
    bool exists = false;
    bool dir = false;
    bool link = false;
    mode_t mode = 0;
    uid_t owner = 0;
};

Status StatusOf(const std::string& path) {
    struct stat st {};
    Status s;
    if (::lstat(path.c_str(), &st) == 0) {
        // The mask keeps the permission bits with setuid, setgid and sticky and drops the file
        // type, so modes compare directly with 0700 or 0777.
        s = {true, S_ISDIR(st.st_mode), S_ISLNK(st.st_mode), st.st_mode & 07777, st.st_uid};
    }
    return s;
}

void MakeFolder(const std::string& path, mode_t mode) {
    ASSERT_EQ(::mkdir(path.c_str(), 0700), 0) << path;
    // mkdir's mode is cut by the umask: 0777 under umask 022 would give 0755. chmod sets it
    // exactly. A failed ASSERT only leaves this function, so callers that must stop wrap the call
    // in ASSERT_NO_FATAL_FAILURE.
    ASSERT_EQ(::chmod(path.c_str(), mode), 0) << path;
}

// Cuts the last character without looking at it, so the path must end in a slash. Needed where a
// link is to be seen as a link: with the slash, lstat reports the folder behind it.
std::string WithoutSlash(std::string path) {
    path.pop_back();
    return path;
}

TEST(EncodeFileNameComponentTest, SafeBytesStayOthersAreEscaped) {
    const struct {
        std::string name;
        std::string encoded;
    } cases[] = {
        {"abcXYZ019_-", "abcXYZ019_-"},
        {"My_Tool", "My_Tool"},
        {"My Tool", "My%20Tool"},
        {"a/b", "a%2Fb"},
        {".hidden", "%2Ehidden"},
        {"%", "%25"},
        {"~", "%7E"},
        {"\xC3\xA9", "%C3%A9"},
        {std::string("\0", 1), "%00"},
        {"\xFF", "%FF"},
    };
    // Escaping works byte by byte with two upper-case hex digits: a space, 0x20, becomes %20, and
    // the two bytes C3 A9 become %C3%A9. The percent sign is escaped too; otherwise the names a/b
    // and a%2Fb would both end as a%2Fb.
    for (const auto& c : cases) {
        EXPECT_EQ(EncodeFileNameComponent(c.name), c.encoded) << c.name;
    }
}

void ExpectSafeComponent(const std::string& name, const std::string& encoded) {
    EXPECT_FALSE(encoded.empty()) << name;
    EXPECT_LE(encoded.size(), 255u) << name;
    EXPECT_NE(encoded.front(), '.') << name;
    for (const char c : encoded) {
        const bool allowed = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') ||
                             (c >= '0' && c <= '9') || c == '_' || c == '-' || c == '.' ||
                             c == '%' || c == '~';
        EXPECT_TRUE(allowed) << name << " -> " << encoded;
    }
}

TEST(EncodeFileNameComponentTest, DifferentNamesNeverMeet) {
    // Too long to be kept whole, so it has to be shortened. Its own encoding is in the table as
    // well: that is a possible name too, and it must not encode to itself.
    const std::string longName(1000, 'a');
    std::vector<std::string> names = {
        "My Tool",
        "My_Tool",
        "My%20Tool",
        "My%2520Tool",
        "a/b",
        "a%2Fb",
        "a_b",
        "a-b",
        "",
        "%",
        "%25",
        ".",
        "..",
        "%2E",
        ".a",
        "a.",
        "a",
        "A",
        std::string(1, '\0'),
        std::string("a\0b", 3),
        "ab",
        "/",
        "//",
        longName,
        longName + "b",
        EncodeFileNameComponent(longName),
    };
    // Steps through the lengths one at a time, so that a limit crossed on the way shows up. A
    // space takes three bytes once escaped, so 50 to 70 spaces would come to 150 to 210 bytes.
    for (std::size_t size = 150; size <= 170; ++size) {
        names.push_back(std::string(size, 'x'));
        names.push_back(std::string(size - 100, ' '));
    }
    for (const std::size_t size : {255, 256, 1000, 5000}) {
        names.push_back(std::string(size, 'z'));
        // These two differ from the name above in the last or the first character only, so
        // shortening that looked at just the head or the tail would let two of them meet.
        names.push_back(std::string(size - 1, 'z') + "y");
        names.push_back("y" + std::string(size - 1, 'z'));
        names.push_back(std::string(size, '/'));
    }
    std::set<std::string> unique(names.begin(), names.end());
    ASSERT_EQ(unique.size(), names.size()) << "the table itself repeats a name";

    std::set<std::string> encoded;
    for (const auto& name : names) {
        const std::string e = EncodeFileNameComponent(name);
        ExpectSafeComponent(name, e);
        EXPECT_TRUE(encoded.insert(e).second) << "two names meet in " << e;
        EXPECT_EQ(EncodeFileNameComponent(name), e) << "not stable: " << name;
    }
}

TEST(EnsurePrivateFolderTest, AcceptsOnlyAPrivateFolderOfOurOwn) {
    TempDir dir;
    MakeFolder(dir / "private", 0700);
    MakeFolder(dir / "open", 0755);
    MakeFolder(dir / "group", 0770);
    MakeFolder(dir / "enterable", 0701);
    WriteFile(dir / "file", "x");
    // The link leads to a folder that is accepted under its own name, so being a link is the only
    // ground for refusal.
    ASSERT_EQ(::symlink("private", (dir / "link").c_str()), 0);
    ASSERT_EQ(::symlink("nowhere", (dir / "dangling").c_str()), 0);
    const struct {
        const char* name;
        bool ok;
    } cases[] = {
        {"new", true},    {"private", true},    {"open", false},
        {"group", false}, {"enterable", false}, {"file", false},
        {"link", false},  {"dangling", false},  {"missing/parent", false},
    };
    for (const auto& c : cases) {
        const Status before = StatusOf(dir / c.name);
        EXPECT_EQ(EnsurePrivateFolder(dir / c.name), c.ok) << c.name;
        const Status after = StatusOf(dir / c.name);
        if (c.ok) {
            EXPECT_TRUE(after.dir && after.mode == 0700) << c.name;
        } else {
            // Refused, never repaired.
            EXPECT_EQ(after.exists, before.exists) << c.name;
            EXPECT_EQ(after.link, before.link) << c.name;
            EXPECT_EQ(after.mode, before.mode) << c.name;
        }
    }
    EXPECT_FALSE(StatusOf(dir / "nowhere").exists);
}

class TmpDirTest : public ::testing::Test {
protected:
    // Declared first: tmpdir_ reads its path when it is built, and members are destroyed in
    // reverse, so the folder outlives both ScopedEnv members.
    TempDir base_;
    ScopedEnv tmpdir_{"TMPDIR", base_.path().c_str()};
    // As for a cron or ssh job: no runtime folder, so the temp folder lives under TMPDIR.
    ScopedEnv noRuntime_{"XDG_RUNTIME_DIR", nullptr};
};

TEST_F(TmpDirTest, PrivateTempFolderIsMadePrivateUnderTmpDir) {
    const std::string folder = GetPrivateTempFolder("My Tool");
    ASSERT_FALSE(folder.empty());
    ASSERT_EQ(folder.rfind(base_.path(), 0), 0u) << folder;
    const std::string component = folder.substr(base_.path().size());
    ASSERT_GE(component.size(), 2u);
    EXPECT_EQ(component.find('/'), component.size() - 1) << folder;
    const Status s = StatusOf(folder);
    EXPECT_TRUE(s.dir);
    EXPECT_EQ(s.mode, 0700u);
    EXPECT_EQ(s.owner, ::geteuid());
    EXPECT_EQ(GetPrivateTempFolder("My Tool"), folder);

    // Near misses of My Tool, a name with a slash, an empty one and one too long for a folder
    // name. Each needs a folder of its own directly under TMPDIR.
    const std::string names[] = {"My_Tool", "my tool", "a/b", "", std::string(1000, 'n')};
    std::set<std::string> folders = {folder};
    for (const auto& name : names) {
        const std::string other = GetPrivateTempFolder(name);
        ASSERT_FALSE(other.empty()) << name;
        EXPECT_TRUE(folders.insert(other).second) << name << " shares " << other;
        EXPECT_EQ(other.rfind(base_.path(), 0), 0u) << other;
        EXPECT_EQ(other.find('/', base_.path().size()), other.size() - 1) << other;
        EXPECT_TRUE(StatusOf(other).dir) << other;
    }
}

TEST_F(TmpDirTest, TmpDirWithoutTrailingSlash) {
    ScopedEnv bare("TMPDIR", WithoutSlash(base_.path()).c_str());
    const std::string folder = GetPrivateTempFolder("app");
    ASSERT_EQ(folder.rfind(base_.path(), 0), 0u) << folder;
    EXPECT_EQ(folder.find("//"), std::string::npos) << folder;
    EXPECT_TRUE(StatusOf(folder).dir);
}

TEST_F(TmpDirTest, PrivateTempFolderNeverUsesALooseFolderOrALink) {
    // Lets the function itself choose the place, then frees it so that the rounds below can put
    // something unfit there.
    const std::string place = WithoutSlash(GetPrivateTempFolder("app"));
    ASSERT_FALSE(place.empty());
    ASSERT_EQ(::rmdir(place.c_str()), 0);

    ASSERT_NO_FATAL_FAILURE(MakeFolder(place, 0777));
    std::string folder = GetPrivateTempFolder("app");
    EXPECT_NE(WithoutSlash(folder), place);
    EXPECT_EQ(StatusOf(folder).mode, 0700u);
    EXPECT_EQ(StatusOf(place).mode, 0777u);
    // Both have to go before the next round: a good folder left behind would be found and used
    // again, and the next obstacle would never be met.
    ASSERT_EQ(::rmdir(place.c_str()), 0);
    ASSERT_EQ(::rmdir(folder.c_str()), 0);

    TempDir elsewhere;
    ASSERT_EQ(::symlink(WithoutSlash(elsewhere.path()).c_str(), place.c_str()), 0);
    folder = GetPrivateTempFolder("app");
    EXPECT_NE(WithoutSlash(folder), place);
    EXPECT_FALSE(StatusOf(WithoutSlash(folder)).link);
    EXPECT_TRUE(StatusOf(place).link);
    ASSERT_EQ(::unlink(place.c_str()), 0);
    ASSERT_EQ(::rmdir(folder.c_str()), 0);

    WriteFile(place, "not a folder");
    folder = GetPrivateTempFolder("app");
    EXPECT_NE(WithoutSlash(folder), place);
    EXPECT_TRUE(StatusOf(folder).dir);
    EXPECT_EQ(ReadFile(place), "not a folder");
}

// Another local user who creates the folder's name first (a folder or a link) used to block the
// program: the name is no longer predictable, and what others plant is passed over.
TEST_F(TmpDirTest, ASquattersFolderOrLinkDoesNotBlock) {
    const std::string uid = std::to_string(::geteuid());
    const std::string oldFixed = base_ / ("app-" + uid);
    TempDir bait;
    ASSERT_NO_FATAL_FAILURE(MakeFolder(oldFixed, 0777));
    ASSERT_EQ(
        ::symlink(WithoutSlash(bait.path()).c_str(), (base_ / ("app-" + uid + ".AAAAAA")).c_str()),
        0);
    ASSERT_NO_FATAL_FAILURE(MakeFolder(base_ / ("app-" + uid + ".BBBBBB"), 0777));
    WriteFile(base_ / ("app-" + uid + ".CCCCCC"), "planted");
    // Only root can give a folder away. This one has the right mode, so its owner alone makes it
    // unfit.
    if (::geteuid() == 0) {
        ASSERT_NO_FATAL_FAILURE(MakeFolder(base_ / ("app-" + uid + ".DDDDDD"), 0700));
        ASSERT_EQ(::chown((base_ / ("app-" + uid + ".DDDDDD")).c_str(), 65534, 65534), 0);
    }
    // The reason is written only on failure; a success must leave the caller's text as it was.
    std::string why = "untouched";
    const std::string folder = GetPrivateTempFolder("app", &why);
    ASSERT_FALSE(folder.empty()) << why;
    EXPECT_EQ(why, "untouched");
    for (const char* planted : {"", ".AAAAAA", ".BBBBBB", ".CCCCCC", ".DDDDDD"}) {
        EXPECT_NE(folder, base_ / ("app-" + uid + planted + "/")) << planted;
    }
    const Status s = StatusOf(WithoutSlash(folder));
    EXPECT_TRUE(s.dir && !s.link);
    EXPECT_EQ(s.mode, 0700u);
    EXPECT_EQ(s.owner, ::geteuid());
    EXPECT_EQ(StatusOf(oldFixed).mode, 0777u);
    EXPECT_EQ(ReadFile(base_ / ("app-" + uid + ".CCCCCC")), "planted");
    EXPECT_TRUE(std::filesystem::is_empty(bait.path()));
    // Found again, not made anew, by the next start.
    EXPECT_EQ(GetPrivateTempFolder("app"), folder);
}

TEST(PrivateTempFolderTest, LivesInAPrivateRuntimeFolder) {
    TempDir tmp, sessionA, sessionB;
    ScopedEnv tmpdir("TMPDIR", tmp.path().c_str());
    std::string a, b;
    {
        ScopedEnv xdg("XDG_RUNTIME_DIR", sessionA.path().c_str());
        a = GetPrivateTempFolder("app");
    }
    {
        ScopedEnv xdg("XDG_RUNTIME_DIR", sessionB.path().c_str());
        b = GetPrivateTempFolder("app");
    }
    EXPECT_EQ(a, sessionA / "temp-app/");
    EXPECT_EQ(b, sessionB / "temp-app/");
    EXPECT_EQ(StatusOf(a).mode, 0700u);
    EXPECT_TRUE(std::filesystem::is_empty(tmp.path()));

    // Only this user's own programs can put something there; it is refused, never repaired.
    ScopedEnv xdg("XDG_RUNTIME_DIR", sessionA.path().c_str());
    WriteFile(sessionA / "temp-other", "x");
    std::string why;
    EXPECT_EQ(GetPrivateTempFolder("other", &why), "");
    EXPECT_EQ(why, sessionA / "temp-other is not a private folder of this user");
    EXPECT_EQ(ReadFile(sessionA / "temp-other"), "x");
}

TEST(RuntimeFolderTest, HonoursAPrivateXdgRuntimeDir) {
    TempDir runtime;
    // Checks the ground the test stands on: with a looser mode the folder would be turned down and
    // the fallback returned.
    ASSERT_EQ(StatusOf(runtime.path()).mode, 0700u);
    {
        ScopedEnv xdg("XDG_RUNTIME_DIR", runtime.path().c_str());
        EXPECT_EQ(GetRuntimeFolder(), runtime.path());
    }
    {
        ScopedEnv xdg("XDG_RUNTIME_DIR", WithoutSlash(runtime.path()).c_str());
        EXPECT_EQ(GetRuntimeFolder(), runtime.path());
    }
}

// The fallback lives in /tmp, so these run in a child that sees a test folder as "/".
class ConfinedRuntimeTest : public ::testing::Test {
protected:
    void SetUp() override {
        // As /tmp usually is: open to all, with the sticky bit so that users can't remove each
        // other's entries.
        ASSERT_NO_FATAL_FAILURE(MakeFolder(jail_ / "tmp", 01777));
        // The path as the child sees it. The parent finds the same folder by putting jail_ in
        // front and dropping the leading slash.
        fallback_ = "/tmp/runtime-" + std::to_string(::geteuid()) + "/";
    }

    // GetRuntimeFolder in the child, with XDG_RUNTIME_DIR as given (nullptr: unset).
    std::string RuntimeFolderWith(const char* xdg) {
        const int code = RunConfined(jail_.path(), [&] {
            if (xdg != nullptr) {
                ::setenv("XDG_RUNTIME_DIR", xdg, 1);
            } else {
                ::unsetenv("XDG_RUNTIME_DIR");
            }
            WriteFile("/result", GetRuntimeFolder());
            return 0;
        });
        if (code == kNoConfinement) {
            // GTEST_SKIP can't be used in a function that returns a string, so this flag tells the
            // tests to skip after their first call.
            confined_ = false;
            return "<not confined>";
        }
        EXPECT_EQ(code, 0);
        return ReadFile(jail_ / "result");
    }

    TempDir jail_;
    std::string fallback_;
    bool confined_ = true;
};

TEST_F(ConfinedRuntimeTest, FallsBackFromAnUnusableXdgRuntimeDir) {
    ASSERT_NO_FATAL_FAILURE(MakeFolder(jail_ / "open", 0755));
    ASSERT_NO_FATAL_FAILURE(MakeFolder(jail_ / "group", 0750));
    ASSERT_NO_FATAL_FAILURE(MakeFolder(jail_ / "enterable", 0701));
    ASSERT_NO_FATAL_FAILURE(MakeFolder(jail_ / "relative", 0700));
    ASSERT_NO_FATAL_FAILURE(MakeFolder(jail_ / "mine", 0700));
    WriteFile(jail_ / "file", "x");
    // Each value is unfit in its own way: unset, empty, not absolute, missing, no folder, or a
    // mode with rights for group or others. The relative one is made private, so its mode is not
    // the reason.
    const char* values[] = {nullptr, "",      "relative", "/missing",
                            "/file", "/open", "/group",   "/enterable"};
    for (const char* value : values) {
        const std::string folder = RuntimeFolderWith(value);
        if (!confined_) {
            GTEST_SKIP() << "cannot shut a child in a folder here";
        }
        EXPECT_EQ(folder, fallback_) << (value ? value : "(unset)");
    }
    const Status s = StatusOf(jail_ / fallback_.substr(1));
    EXPECT_TRUE(s.dir);
    EXPECT_EQ(s.mode, 0700u);
    // The counterpart: in the same jail a fit folder is used, so the fallback above came from the
    // values and not from the jail.
    EXPECT_EQ(RuntimeFolderWith("/mine"), "/mine/");
}

TEST_F(ConfinedRuntimeTest, XdgRuntimeDirOfAnotherUserIsNotUsed) {
    if (::geteuid() != 0) {
        GTEST_SKIP() << "only root can hand a folder to someone else";
    }
    ASSERT_NO_FATAL_FAILURE(MakeFolder(jail_ / "foreign", 0700));
    ASSERT_EQ(::chown((jail_ / "foreign").c_str(), 65534, 65534), 0);
    const std::string folder = RuntimeFolderWith("/foreign");
    if (!confined_) {
        GTEST_SKIP() << "cannot shut a child in a folder here";
    }
    EXPECT_EQ(folder, fallback_);
}

TEST_F(ConfinedRuntimeTest, LooseOrLinkedFallbackIsRefused) {
    // Leaves out both outer slashes: /tmp/runtime-0/ has 15 characters, of which 13 are kept,
    // tmp/runtime-0. Without the last slash, rmdir and symlink act on the name itself.
    const std::string place = jail_ / fallback_.substr(1, fallback_.size() - 2);
    ASSERT_NO_FATAL_FAILURE(MakeFolder(place, 0777));
    std::string folder = RuntimeFolderWith(nullptr);
    if (!confined_) {
        GTEST_SKIP() << "cannot shut a child in a folder here";
    }
    EXPECT_EQ(folder, "");
    EXPECT_EQ(StatusOf(place).mode, 0777u);
    ASSERT_EQ(::rmdir(place.c_str()), 0);

    ASSERT_NO_FATAL_FAILURE(MakeFolder(jail_ / "bait", 0700));
    // /bait is resolved inside the child, where it is a private folder, so only the link makes it
    // unfit. Seen from the parent it would lead outside the jail.
    ASSERT_EQ(::symlink("/bait", place.c_str()), 0);
    EXPECT_EQ(RuntimeFolderWith("/open-missing"), "");
    EXPECT_TRUE(StatusOf(place).link);
}

TEST_F(ConfinedRuntimeTest, PrivateTempFolderFallsBackToTmp) {
    const int code = RunConfined(jail_.path(), [] {
        ::setenv("TMPDIR", "/missing", 1);
        const std::string withMissing = GetPrivateTempFolder("app");
        ::unsetenv("TMPDIR");
        // Both answers go out in one file, parted by a line break. The first call found TMPDIR
        // naming a missing folder, the second found it unset; both must land in the same folder.
        WriteFile("/result", withMissing + "\n" + GetPrivateTempFolder("app"));
        return 0;
    });
    if (code == kNoConfinement) {
        GTEST_SKIP() << "cannot shut a child in a folder here";
    }
    ASSERT_EQ(code, 0);
    const std::string result = ReadFile(jail_ / "result");
    const std::string folder = result.substr(0, result.find('\n'));
    EXPECT_EQ(result, folder + "\n" + folder);
    ASSERT_EQ(folder.rfind("/tmp/", 0), 0u) << folder;
    EXPECT_EQ(folder.find('/', 5), folder.size() - 1) << folder;
    const Status s = StatusOf(jail_ / folder.substr(1));
    EXPECT_TRUE(s.dir);
    EXPECT_EQ(s.mode, 0700u);
}

}  // namespace
