#pragma once

#include <string>
#include <string_view>

// The single-instance guard: a lock file named from the application name in the per-user runtime
// folder. The system drops the lock when the process ends, however it ends.
class InstanceLock {
public:
    enum class Result { Acquired, HeldElsewhere, Unavailable };

    InstanceLock() = default;
    ~InstanceLock();
    InstanceLock(const InstanceLock&) = delete;
    InstanceLock& operator=(const InstanceLock&) = delete;

    Result Acquire(std::string_view name);
    bool held() const { return fd_ >= 0; }

private:
    int fd_ = -1;
};
