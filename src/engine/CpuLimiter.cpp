#include "engine/CpuLimiter.h"

#include <algorithm>
#include <utility>
#include <vector>

namespace {

// Enough slices for the median to ride over a slow start-up or a busy moment of the machine,
// few enough to follow a source whose cost changes.
constexpr std::size_t kRates = 15;

}  // namespace

CpuLimiter::CpuLimiter(int cpuUsage, CpuTimeSource cpuTime, std::chrono::milliseconds period)
    : percent_(Percent(cpuUsage)), cpuTime_(std::move(cpuTime)), slice_(period * percent_ / 100) {}

double CpuLimiter::FullRate() const {
    if (rates_.empty()) {
        return 0;
    }
    std::vector<double> sorted(rates_.begin(), rates_.end());
    std::sort(sorted.begin(), sorted.end());
    // The upper middle: of a slow and a fast slice, the fast one is the full speed.
    return sorted[sorted.size() / 2];
}

CpuLimiter::Clock::duration CpuLimiter::Debt(Clock::time_point now, Clock::duration used,
                                             double rate) const {
    if (rate <= 0) {
        return Clock::duration::zero();
    }
    const double need =
        std::chrono::duration<double>(used - startCpu_).count() * 100 / (percent_ * rate);
    const auto due =
        std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(need));
    return due - (now - start_) + forgiven_;
}

CpuLimiter::Action CpuLimiter::Step(Clock::time_point now) {
    if (!active()) {
        return kNone;
    }
    if (!started_) {
        started_ = true;
        start_ = phaseStart_ = now;
        startCpu_ = phaseCpu_ = cpuTime_();
        return kNone;
    }
    if (now < nextChange()) {
        return kNone;
    }
    const Clock::duration used = cpuTime_();
    const Clock::duration ran = now - phaseStart_;
    const bool wasPaused = paused_;
    if (!wasPaused && ran > Clock::duration::zero()) {
        rates_.push_back(std::chrono::duration<double>(used - phaseCpu_) /
                         std::chrono::duration<double>(ran));
        if (rates_.size() > kRates) {
            rates_.pop_front();
        }
    }
    phaseStart_ = now;
    phaseCpu_ = used;
    paused_ = false;
    if (wasPaused) {
        // Late wake-ups and time used while stopped are settled at the next slice's end.
        return kResume;
    }
    Clock::duration debt = Debt(now, used, FullRate());
    if (debt < -slice_) {
        forgiven_ += -slice_ - debt;
        debt = -slice_;
    }
    if (debt <= Clock::duration::zero()) {
        return kNone;  // the group used less than its share: it runs on
    }
    paused_ = true;
    pauseEnd_ = now + debt;
    return kPause;
}

CpuLimiter::Clock::time_point CpuLimiter::nextChange() const {
    if (!active()) {
        return Clock::time_point::max();
    }
    if (!started_) {
        return Clock::time_point::min();
    }
    return paused_ ? pauseEnd_ : phaseStart_ + slice_;
}

CpuLimiter::Clock::duration CpuLimiter::Owed(Clock::time_point now) {
    if (!active() || !started_) {
        return Clock::duration::zero();
    }
    const Clock::duration used = cpuTime_();
    double rate = FullRate();
    if (rates_.empty() && !paused_ && now > phaseStart_) {
        // A run shorter than one slice: its own rate is the only one known.
        rate = std::chrono::duration<double>(used - phaseCpu_) /
               std::chrono::duration<double>(now - phaseStart_);
    }
    const Clock::duration debt = Debt(now, used, rate);
    return std::max(debt, Clock::duration::zero());
}
