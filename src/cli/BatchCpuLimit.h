#pragma once

#include <set>

#include "WorkerLauncher.h"
#include "engine/CpuLimiter.h"
#include "engine/SessionCpuTotal.h"
#include "platform/Process.h"

// Holds a parallel batch to its CPU Usage share as a whole: one limiter over the processor time of
// everything its workers run, pausing and resuming all of it together. Each engine limiting itself
// would not do, as the others run faster while one pauses. Everything is resumed on Release and
// when the object goes, so that a batch is never left stopped.
class BatchCpuLimit {
public:
    BatchCpuLimit(int cpuUsage, const WorkerLauncher& launcher);
    ~BatchCpuLimit();
    BatchCpuLimit(const BatchCpuLimit&) = delete;
    BatchCpuLimit& operator=(const BatchCpuLimit&) = delete;

    // Whether a parallel batch of this many workers at once is held by the coordinator (the
    // workers then run at full speed) rather than by each engine.
    static bool HeldByCoordinator(int cpuUsage, int jobs);

    // Pauses or resumes the workers when it is time.
    void Step();
    // How long a wait may last at most so that the next change comes in time.
    int WaitMs(int longestMs) const;
    // Whether the workers stand paused now.
    bool paused() const { return !released_ && limiter_.paused(); }
    // Resumes everything and limits no more: before the workers are stopped, and at the end.
    void Release();

private:
    void SignalAll(GroupSignal signal);

    const WorkerLauncher& launcher_;
    SessionCpuTotal total_;
    CpuLimiter limiter_;
    // Every session seen: a worker lost while paused may leave its tools stopped.
    std::set<int> seen_;
    bool released_ = false;
};
