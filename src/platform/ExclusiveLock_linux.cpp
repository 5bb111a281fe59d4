/*
 * One non-blocking flock call, repeated when a signal interrupts it, with errno sorted into three
 * outcomes.
 */
#include <sys/file.h>

#include <cerrno>

#include "ExclusiveLock.h"

ExclusiveLock LockExclusively(int fd) {
    int rc;
    do {
        rc = ::flock(fd, LOCK_EX | LOCK_NB);
    } while (rc != 0 && errno == EINTR);
    if (rc == 0) {
        return ExclusiveLock::Taken;
    }
    return errno == EWOULDBLOCK ? ExclusiveLock::HeldElsewhere : ExclusiveLock::Failed;
}
