/*
 * Divides time into running and paused phases from the times passed in, and returns the action for
 * the caller to carry out. Step adds each finished phase to a running or a paused total, and the
 * pause due is worked out from both, so a late call is made up later.
 */
#include "CpuLimiter.h"

CpuLimiter::CpuLimiter(int cpuUsage, std::chrono::milliseconds period)
    : percent_(cpuUsage == 1   ? 85
               : cpuUsage == 2 ? 70
                               : 100),
      slice_(period * percent_ / 100) {}

// At 85 percent, 2550 ms of running earns 2550 * 15 / 85 = 450 ms of pause, together the default
// 3000 ms.
CpuLimiter::Clock::duration CpuLimiter::PauseFor(Clock::duration ran) const {
    return ran * (100 - percent_) / percent_;
}

CpuLimiter::Action CpuLimiter::Step(Clock::time_point now) {
    if (!active()) {
        return kNone;
    }
    if (!started_) {
        started_ = true;
        phaseStart_ = now;
        return kNone;
    }
    if (now < nextChange()) {
        return kNone;
    }
    // Late wake-ups lengthen a phase; the totals, not the phases, keep the share exact.
    if (paused_) {
        stopped_ += now - phaseStart_;
    } else {
        ran_ += now - phaseStart_;
    }
    phaseStart_ = now;
    paused_ = !paused_;
    // If 1000 ms were paused after the first 2550 ms, a second such slice raises the earned pause
    // to only 900 ms, so the group keeps running without a signal.
    if (paused_ && now >= nextChange()) {
        paused_ = false;  // an overlong pause before left nothing owed
        return kNone;
    }
    return paused_ ? kPause : kResume;
}

CpuLimiter::Clock::time_point CpuLimiter::nextChange() const {
    if (!active()) {
        return Clock::time_point::max();
    }
    if (!started_) {
        return Clock::time_point::min();
    }
    if (!paused_) {
        return phaseStart_ + slice_;
    }
    const Clock::duration owed = PauseFor(ran_) - stopped_;
    return phaseStart_ + (owed > Clock::duration::zero() ? owed : Clock::duration::zero());
}

CpuLimiter::Clock::duration CpuLimiter::Owed(Clock::time_point now) const {
    if (!active() || !started_) {
        return Clock::duration::zero();
    }
    const Clock::duration ran = ran_ + (paused_ ? Clock::duration::zero() : now - phaseStart_);
    const Clock::duration stopped =
        stopped_ + (paused_ ? now - phaseStart_ : Clock::duration::zero());
    const Clock::duration owed = PauseFor(ran) - stopped;
    return owed > Clock::duration::zero() ? owed : Clock::duration::zero();
}
