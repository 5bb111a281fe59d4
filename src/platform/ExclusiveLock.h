#pragma once

// The shared step of the platform's locks: an exclusive lock on an open descriptor, not waiting
// for it. The descriptor is the caller's, closed or kept by it whatever comes back.
enum class ExclusiveLock { Taken, HeldElsewhere, Failed };
ExclusiveLock LockExclusively(int fd);
