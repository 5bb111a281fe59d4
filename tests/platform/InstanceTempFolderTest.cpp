/*
 * Checks that each running instance gets a temp folder of its own, that the folder goes when the
 * instance ends, and that folders left by dead owners are swept when another instance of the same
 * application name runs. Instances live in forked children, so each has its own pid and
 * environment. As a child's memory is lost to the test, paths and findings come back through files
 * in a TempDir and through exit codes.
 */
#include "platform/InstanceTempFolder.h"

#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/stat.h>

#include <filesystem>
#include <string>

#include "ChildProcess.h"
#include "platform/PrivateFolders.h"
#include "support/TempDir.h"

namespace {

// lstat does not follow links, so a dangling symbolic link counts as existing too.
bool Exists(const std::string& path) {
    struct stat st {};
    return ::lstat(path.c_str(), &st) == 0;
}

bool StartsWith(const std::string& text, const std::string& head) {
    // With start position 0, rfind can match only at the very beginning and does not search the
    // rest.
    return text.rfind(head, 0) == 0;
}

// Two instances of one user run at once, each in a session of its own (nullptr: a cron or ssh
// job without a runtime folder), with the same TMPDIR. Each writes the files start-up and a
// batch write under fixed names; neither may see the other's.
TEST(InstanceTempFolderTest, TwoSessionsOfOneUserNeverShareAFile) {
    TempDir tmp, sessionA, sessionB;
    ScopedEnv tmpdir("TMPDIR", tmp.path().c_str());
    const struct {
        const char* what;
        const char* first;
        const char* second;
    } cases[] = {
        {"two desktop sessions", sessionA.path().c_str(), sessionB.path().c_str()},
        {"a desktop and a cron job", sessionA.path().c_str(), nullptr},
        {"two cron jobs", nullptr, nullptr},
        {"one session", sessionA.path().c_str(), sessionA.path().c_str()},
    };
    const char* files[] = {"dsp_datas.bin", "temp_0000_order.tvk", "test.mpg", "vcd.xml"};
    for (const auto& c : cases) {
        TempDir result;
        // Called only inside children, so the test's own environment stays as it was. The inner
        // child inherits the outer one's value and then replaces or removes it.
        auto enter = [](const char* session) {
            session ? ::setenv("XDG_RUNTIME_DIR", session, 1) : ::unsetenv("XDG_RUNTIME_DIR");
        };
        // The exit code tells what went wrong: 1 when either instance got no folder, 2 when the
        // second found a file of the first. The inner code is passed out through the outer child.
        const int code = RunInChild([&] {
            enter(c.first);
            const InstanceTempFolder first("Same App");
            if (first.path().empty()) {
                return 1;
            }
            for (const char* f : files) {
                WriteFile(first.path() + f, "first");
            }
            // The second runs while the first still does.
            const int inner = RunInChild([&] {
                enter(c.second);
                const InstanceTempFolder second("Same App");
                if (second.path().empty()) {
                    return 1;
                }
                for (const char* f : files) {
                    if (Exists(second.path() + f)) {
                        return 2;
                    }
                    WriteFile(second.path() + f, "second");
                }
                WriteFile(result / "second", second.path());
                return 0;
            });
            std::string seen;
            for (const char* f : files) {
                // Read after the second instance has ended: had it written into the same folder,
                // "second" would show up here in place of "first".
                seen += ReadFile(first.path() + f) + " ";
            }
            WriteFile(result / "first", first.path());
            WriteFile(result / "seen", seen);
            return inner;
        });
        ASSERT_EQ(code, 0) << c.what;
        const std::string first = ReadFile(result / "first");
        const std::string second = ReadFile(result / "second");
        // This must hold for "one session" as well, where both instances have the same runtime
        // folder.
        EXPECT_NE(first, second) << c.what;
        EXPECT_EQ(ReadFile(result / "seen"), "first first first first ") << c.what;
        if (c.first != nullptr) {
            EXPECT_TRUE(StartsWith(first, c.first)) << c.what << ": " << first;
        }
        if (c.second != nullptr) {
            EXPECT_TRUE(StartsWith(second, c.second)) << c.what << ": " << second;
        }
        // Each is removed when its instance ends.
        EXPECT_FALSE(Exists(first)) << c.what;
        EXPECT_FALSE(Exists(second)) << c.what;
    }
}

TEST(InstanceTempFolderTest, FoldersOfInstancesThatAreGoneAreSwept) {
    TempDir session;
    ScopedEnv xdg("XDG_RUNTIME_DIR", session.path().c_str());
    // The same name as the instance started below, so that its sweep looks into this folder.
    const std::string user = GetPrivateTempFolder("Sweep");
    ASSERT_FALSE(user.empty());

    TempDir scratch;
    // RunInChild returns only once the child has ended, so the name it wrote belongs to an owner
    // that is gone.
    ASSERT_EQ(RunInChild([&] {
                  WriteFile(scratch / "name", InstanceTempFolder::OwnName());
                  return 0;
              }),
              0);
    const std::string ended = ReadFile(scratch / "name");
    const std::string running = InstanceTempFolder::OwnName();  // this test's own process
    ASSERT_TRUE(InstanceTempFolder::OwnerRuns(running));
    ASSERT_FALSE(InstanceTempFolder::OwnerRuns(ended));
    // A process out of descriptors cannot read /proc: that says nothing of the owner.
    EXPECT_EQ(RunInChild([&] {
                  // A limit of 0 stops new descriptors from being opened. It is set in a child
                  // because a lowered hard limit cannot be raised again without privilege. The
                  // child returns 0 only if the owner still counts as running.
                  const rlimit none{0, 0};
                  return ::setrlimit(RLIMIT_NOFILE, &none) == 0 &&
                                 InstanceTempFolder::OwnerRuns(running)
                             ? 0
                             : 1;
              }),
              0);
    // A pid used again by another process: its start time differs.
    const std::string reused = "1-999999999999";
    for (const std::string& name : {ended, running, reused}) {
        ASSERT_TRUE(std::filesystem::create_directory(user + name)) << name;
        // A file inside each folder makes the sweep prove that it removes folders that are not
        // empty.
        WriteFile(user + name + "/piece.mpg", "x");
    }
    WriteFile(user + "notes", "not an instance's");
    // The part after the dash is not a number, so this is no instance's name and must stay.
    ASSERT_TRUE(std::filesystem::create_directory(user + "12-ab"));

    TempDir result;
    // Run in a child so that this instance has another owner than `running`, which stands for the
    // test's own process.
    ASSERT_EQ(RunInChild([&] {
                  const InstanceTempFolder t("Sweep");
                  WriteFile(result / "path", t.path());
                  return t.path().empty() ? 1 : 0;
              }),
              0);
    EXPECT_FALSE(Exists(user + ended));
    EXPECT_FALSE(Exists(user + reused));
    EXPECT_TRUE(Exists(user + running + "/piece.mpg"));
    EXPECT_EQ(ReadFile(user + "notes"), "not an instance's");
    EXPECT_TRUE(Exists(user + "12-ab"));
    EXPECT_FALSE(Exists(ReadFile(result / "path")));
    // Its owner is still this process, so the sweep spared it and the test clears it away.
    std::filesystem::remove_all(user + running);
}

TEST(InstanceTempFolderTest, ARefusalNamesTheFolderAndTheReason) {
    TempDir session;
    ScopedEnv xdg("XDG_RUNTIME_DIR", session.path().c_str());
    WriteFile(session / "temp-Refused", "a file where the folder goes");
    const InstanceTempFolder t("Refused");
    EXPECT_EQ(t.path(), "");
    // The operator only joins text, so the whole message follows the session path:
    // "<session>/temp-Refused is not a private folder of this user".
    EXPECT_EQ(t.error(), session / "temp-Refused is not a private folder of this user");
}

}  // namespace
