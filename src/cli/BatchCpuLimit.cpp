#include "BatchCpuLimit.h"

#include <algorithm>
#include <chrono>

#include "platform/ProcessTimes.h"

BatchCpuLimit::BatchCpuLimit(int cpuUsage, const WorkerLauncher& launcher)
    : launcher_(launcher),
      limiter_(cpuUsage, [this] { return total_.Update(SessionCpuTimes(launcher_.Sessions())); }) {}

BatchCpuLimit::~BatchCpuLimit() {
    Release();
}

bool BatchCpuLimit::HeldByCoordinator(int cpuUsage, int jobs) {
    return jobs > 1 && CpuLimiter::Percent(cpuUsage) < 100;
}

void BatchCpuLimit::Step() {
    if (released_ || !limiter_.active()) {
        return;
    }
    for (const int session : launcher_.Sessions()) {
        seen_.insert(session);
    }
    switch (limiter_.Step(CpuLimiter::Clock::now())) {
        case CpuLimiter::kPause:
            SignalAll(GroupSignal::Pause);
            break;
        case CpuLimiter::kResume:
            SignalAll(GroupSignal::Resume);
            break;
        default:
            break;
    }
}

int BatchCpuLimit::WaitMs(int longestMs) const {
    if (released_ || !limiter_.active()) {
        return longestMs;
    }
    const auto next = limiter_.nextChange();
    const auto now = CpuLimiter::Clock::now();
    if (next == CpuLimiter::Clock::time_point::max()) {
        return longestMs;
    }
    if (next <= now) {
        return 0;
    }
    const auto left = std::chrono::ceil<std::chrono::milliseconds>(next - now);
    return static_cast<int>(std::clamp<long long>(left.count(), 0, longestMs));
}

void BatchCpuLimit::Release() {
    if (released_) {
        return;
    }
    released_ = true;
    for (const int session : launcher_.Sessions()) {
        seen_.insert(session);
    }
    SignalSessions(std::vector<int>(seen_.begin(), seen_.end()), GroupSignal::Resume);
}

void BatchCpuLimit::SignalAll(GroupSignal signal) {
    // Only the workers that run now: a session whose leader has gone may have a number the system
    // gives again. The workers themselves never stand stopped, so that one whose coordinator dies
    // during a pause still hears it and resumes its tools (see ConsolePump).
    SignalSessions(launcher_.Sessions(), signal, Leaders::Spared);
}
