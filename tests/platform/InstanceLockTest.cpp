/*
 * Checks that a named lock can be held by one process at a time and is given up when its holder
 * goes, even by a kill. The rival is a forked child, whose Acquire result travels back as a small
 * number made by CodeOf. The fixture points XDG_RUNTIME_DIR at a temporary folder, so lock files
 * appear there and can be listed, replaced or made impossible to create. The tests also keep "held
 * by another process" apart from "could not be tried", which is what Unavailable stands for.
 */
#include "platform/InstanceLock.h"

#include <dirent.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <string>

#include "ChildProcess.h"
#include "support/TempDir.h"

namespace {

using Result = InstanceLock::Result;

// How a child reports what its Acquire gave.
int CodeOf(Result r) {
    // The codes start at 10 so that a child ending with a plain 0 or 1 is not taken for a result.
    switch (r) {
        case Result::Acquired:
            return 10;
        case Result::HeldElsewhere:
            return 11;
        case Result::Unavailable:
            return 12;
    }
    return 13;
}

// The child's lock ends with the child, so an Acquired answer here does not block later attempts.
int AcquireInChild(const std::string& name) {
    return RunInChild([&] {
        InstanceLock lock;
        return CodeOf(lock.Acquire(name));
    });
}

// Every test gets its own private runtime folder, so no real lock is ever touched.
class InstanceLockTest : public ::testing::Test {
protected:
    // Must be declared before xdg_, which uses its path while being built.
    TempDir runtime_;
    ScopedEnv xdg_{"XDG_RUNTIME_DIR", runtime_.path().c_str()};
};

TEST_F(InstanceLockTest, SecondProcessFindsTheLockHeld) {
    InstanceLock lock;
    EXPECT_FALSE(lock.held());
    ASSERT_EQ(lock.Acquire("Converter"), Result::Acquired);
    EXPECT_TRUE(lock.held());
    EXPECT_EQ(AcquireInChild("Converter"), CodeOf(Result::HeldElsewhere));
    EXPECT_EQ(AcquireInChild("Other Program"), CodeOf(Result::Acquired));
    EXPECT_TRUE(lock.held());
}

TEST_F(InstanceLockTest, NamesThatEncodeAlikeOnANaiveSchemeStayApart) {
    InstanceLock lock;
    ASSERT_EQ(lock.Acquire("My Tool"), Result::Acquired);
    // Near misses of "My Tool": an underscore for the blank, other case, the blank escaped, and a
    // trailing slash. None of them may share its lock.
    const char* others[] = {"My_Tool", "my tool", "My%20Tool", "My Tool/"};
    for (const char* other : others) {
        EXPECT_EQ(AcquireInChild(other), CodeOf(Result::Acquired)) << other;
    }
    EXPECT_EQ(AcquireInChild("My Tool"), CodeOf(Result::HeldElsewhere));
}

TEST_F(InstanceLockTest, ReleasedWhenTheHolderGoes) {
    {
        InstanceLock lock;
        ASSERT_EQ(lock.Acquire("Converter"), Result::Acquired);
    }
    // The inner scope has ended, so both another process and a new lock in this one can acquire
    // the name.
    EXPECT_EQ(AcquireInChild("Converter"), CodeOf(Result::Acquired));
    InstanceLock again;
    EXPECT_EQ(again.Acquire("Converter"), Result::Acquired);
}

TEST_F(InstanceLockTest, ReleasedWhenTheHolderIsKilled) {
    int ready[2];
    // The pipe makes the parent wait until the child has tried the lock; otherwise the parent
    // could get there first.
    ASSERT_EQ(::pipe2(ready, O_CLOEXEC), 0);
    const pid_t holder = ::fork();
    ASSERT_GE(holder, 0);
    if (holder == 0) {
        ::close(ready[0]);
        InstanceLock lock;
        const char code = static_cast<char>(CodeOf(lock.Acquire("Converter")));
        (void)!::write(ready[1], &code, 1);
        // The child must stay in this loop until it is killed, so its lock's destructor does not
        // run and the release has to come from the system.
        for (;;) {
            ::pause();
        }
    }
    ::close(ready[1]);
    char code = 0;
    ssize_t n;
    // Retries when a signal interrupts the read. The parent has closed its write end, so a child
    // that dies early gives 0 bytes here, not an endless wait.
    do {
        n = ::read(ready[0], &code, 1);
    } while (n < 0 && errno == EINTR);
    ::close(ready[0]);
    ASSERT_EQ(n, 1);
    EXPECT_EQ(code, CodeOf(Result::Acquired));

    InstanceLock lock;
    EXPECT_EQ(lock.Acquire("Converter"), Result::HeldElsewhere);
    EXPECT_FALSE(lock.held());

    ASSERT_EQ(::kill(holder, SIGKILL), 0);
    int status = 0;
    // Waiting until the child is reaped makes sure its descriptors are closed before the name is
    // tried again, with the same lock object that was refused above.
    ASSERT_EQ(::waitpid(holder, &status, 0), holder);
    EXPECT_TRUE(WIFSIGNALED(status));
    EXPECT_EQ(lock.Acquire("Converter"), Result::Acquired);
    EXPECT_TRUE(lock.held());
}

TEST_F(InstanceLockTest, LockIsNotHandedToStartedPrograms) {
    InstanceLock lock;
    ASSERT_EQ(lock.Acquire("Converter"), Result::Acquired);
    int found = 0;
    DIR* fds = ::opendir("/proc/self/fd");
    ASSERT_NE(fds, nullptr);
    // Listing the descriptors opens one more, which is skipped.
    const int own = ::dirfd(fds);
    while (const dirent* e = ::readdir(fds)) {
        const int fd = std::atoi(e->d_name);
        if (e->d_name[0] == '.' || fd == own) {
            continue;
        }
        char target[PATH_MAX] = {};
        const std::string link = std::string("/proc/self/fd/") + e->d_name;
        if (::readlink(link.c_str(), target, sizeof target - 1) <= 0) {
            continue;
        }
        const std::string path = target;
        // Picks out the lock's descriptor by where it points. Without FD_CLOEXEC a started program
        // would inherit it and could keep the lock held after this process ends.
        if (path.rfind(runtime_.path(), 0) == 0 && path.ends_with(".lock")) {
            ++found;
            const int flags = ::fcntl(fd, F_GETFD);
            ASSERT_GE(flags, 0);
            EXPECT_TRUE(flags & FD_CLOEXEC) << path;
        }
    }
    ::closedir(fds);
    // Guards against a scan that matched nothing and so checked nothing.
    EXPECT_EQ(found, 1);
}

TEST_F(InstanceLockTest, LinkInPlaceOfTheLockFileIsNotFollowed) {
    // The name is learned from a real lock, so the test does not depend on how names are encoded.
    // The file is still there after the lock is released, which lets it be removed and replaced.
    std::string lockFile;
    {
        InstanceLock probe;
        ASSERT_EQ(probe.Acquire("Converter"), Result::Acquired);
        if (DIR* d = ::opendir(runtime_.path().c_str())) {
            while (const dirent* e = ::readdir(d)) {
                if (std::string(e->d_name).ends_with(".lock")) {
                    lockFile = runtime_ / e->d_name;
                }
            }
            ::closedir(d);
        }
    }
    ASSERT_FALSE(lockFile.empty());
    ASSERT_EQ(::unlink(lockFile.c_str()), 0);

    TempDir elsewhere;
    const std::string victim = elsewhere / "victim";
    // The link points at a file that does not exist. Opening through it with creation would make
    // that file, so its absence at the end proves that the link was not followed.
    ASSERT_EQ(::symlink(victim.c_str(), lockFile.c_str()), 0);
    InstanceLock lock;
    EXPECT_EQ(lock.Acquire("Converter"), Result::Unavailable);
    EXPECT_FALSE(lock.held());
    struct stat st {};
    EXPECT_NE(::lstat(victim.c_str(), &st), 0) << "the link was followed";
}

TEST_F(InstanceLockTest, NoUsableRuntimeFolderIsUnavailableNotAcquired) {
    // A runtime folder we may not write to: the lock cannot be taken, and says so.
    if (::geteuid() == 0) {
        GTEST_SKIP() << "root writes into every folder";
    }
    ASSERT_EQ(::chmod(runtime_.path().c_str(), 0500), 0);
    InstanceLock lock;
    // The result is kept so that the folder's mode can be restored before the checks.
    const Result r = lock.Acquire("Converter");
    ::chmod(runtime_.path().c_str(), 0700);
    EXPECT_EQ(r, Result::Unavailable);
    EXPECT_FALSE(lock.held());
}

}  // namespace
