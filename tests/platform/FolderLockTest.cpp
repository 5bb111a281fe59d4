/*
 * Checks that a FolderLock shuts out every other holder of the same folder, in this process and in
 * others, until it is released, moved on or destroyed. Rivals in another process are tried through
 * a forked child that reports its Result as an exit code. The last test looks through the
 * process's own descriptors for the one that stands for the hold.
 */
#include "platform/FolderLock.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <string>
#include <utility>

#include "ChildProcess.h"
#include "support/TempDir.h"

namespace {

using Result = FolderLock::Result;

// The lock dies with the child's body, so a successful try leaves nothing held for the next one.
int AcquireInChild(const std::string& folder) {
    return RunInChild([&] {
        FolderLock lock;
        return static_cast<int>(lock.Acquire(folder));
    });
}

constexpr int kAcquired = static_cast<int>(Result::Acquired);
constexpr int kHeldElsewhere = static_cast<int>(Result::HeldElsewhere);

TEST(FolderLockTest, KeepsOutOtherHoldersHereAndElsewhereUntilLetGo) {
    TempDir tmp;
    const std::string folder = tmp / "out/";
    std::filesystem::create_directory(folder);
    FolderLock lock;
    ASSERT_EQ(lock.Acquire(folder), Result::Acquired);
    EXPECT_TRUE(lock.held());
    EXPECT_EQ(AcquireInChild(folder), kHeldElsewhere);
    // The same folder by another spelling is the same folder.
    EXPECT_EQ(AcquireInChild(tmp / "out"), kHeldElsewhere);
    FolderLock second;
    EXPECT_EQ(second.Acquire(folder), Result::HeldElsewhere);
    EXPECT_FALSE(second.held());
    // A hold covers the one folder, not its parent.
    EXPECT_EQ(AcquireInChild(tmp.path()), kAcquired);
    // Nothing is written into the user's folder.
    EXPECT_TRUE(std::filesystem::is_empty(folder));

    // A batch hands its hold on with its temp folder; the hold moves, it is not copied.
    FolderLock moved = std::move(lock);
    EXPECT_FALSE(lock.held());
    EXPECT_TRUE(moved.held());
    EXPECT_EQ(AcquireInChild(folder), kHeldElsewhere);
    moved.Release();
    EXPECT_FALSE(moved.held());
    EXPECT_EQ(AcquireInChild(folder), kAcquired);
    {
        FolderLock scoped;
        ASSERT_EQ(scoped.Acquire(folder), Result::Acquired);
    }
    // An object that was refused earlier can try again, and succeeds because the scoped lock's
    // destructor let go.
    EXPECT_EQ(second.Acquire(folder), Result::Acquired);
}

TEST(FolderLockTest, OnlyAFolderCanBeHeld) {
    TempDir tmp;
    WriteFile(tmp / "file", "x");
    for (const std::string& path : {tmp / "file", tmp / "missing/", std::string()}) {
        FolderLock lock;
        EXPECT_EQ(lock.Acquire(path), Result::Unavailable) << path;
        EXPECT_FALSE(lock.held());
    }
}

TEST(FolderLockTest, TheHoldIsNotHandedToStartedPrograms) {
    TempDir tmp;
    FolderLock lock;
    ASSERT_EQ(lock.Acquire(tmp.path()), Result::Acquired);
    // The links in /proc carry no trailing slash; parent_path turns "/a/b/" into "/a/b" so the two
    // compare equal.
    const std::string folder = std::filesystem::path(tmp.path()).parent_path().string();
    int found = 0;
    for (const auto& e : std::filesystem::directory_iterator("/proc/self/fd")) {
        std::error_code ec;
        if (std::filesystem::read_symlink(e.path(), ec) != folder) {
            continue;
        }
        ++found;
        const int flags = ::fcntl(std::stoi(e.path().filename().string()), F_GETFD);
        // A failed fcntl gives -1, which has the FD_CLOEXEC bit set too, hence the sign test
        // first.
        EXPECT_TRUE(flags >= 0 && (flags & FD_CLOEXEC) != 0);
    }
    // Without this count the loop would pass even if no descriptor had matched.
    EXPECT_EQ(found, 1);
}

}  // namespace
