/*
 * Keeps a named lock file in the user's runtime folder open and exclusively locked while the
 * object lives, closing the descriptor in the destructor.
 */
#include <fcntl.h>
#include <unistd.h>

#include "ExclusiveLock.h"
#include "InstanceLock.h"
#include "PrivateFolders.h"

InstanceLock::~InstanceLock() {
    if (fd_ >= 0) {
        ::close(fd_);
    }
}

InstanceLock::Result InstanceLock::Acquire(std::string_view name) {
    const std::string runtime = GetRuntimeFolder();
    if (runtime.empty()) {
        return Result::Unavailable;
    }
    const std::string path = runtime + EncodeFileNameComponent(name) + ".lock";
    // Close-on-exec: a tool that outlives the window must not keep the program locked.
    const int fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
    if (fd < 0) {
        return Result::Unavailable;
    }
    if (const ExclusiveLock lock = LockExclusively(fd); lock != ExclusiveLock::Taken) {
        ::close(fd);
        return lock == ExclusiveLock::HeldElsewhere ? Result::HeldElsewhere : Result::Unavailable;
    }
    // The earlier descriptor is closed only once the new lock is held, so a failed call leaves the
    // object as it was.
    if (fd_ >= 0) {
        ::close(fd_);
    }
    fd_ = fd;
    return Result::Acquired;
}
