#pragma once

#include <chrono>
#include <deque>
#include <functional>

// Holds the encoder to a share of the processor time it would use at full speed (cpuUsage 1:
// 85 %, 2: 70 %, else all of it) by stopping and continuing its process group. The group runs
// a short slice; the processor time it used then, set against its full-speed rate (the median
// rate of its recent slices), says how long the run must have lasted so far, and the group is
// stopped for what is missing. A slice in which the group used little owes little; credit is
// kept for one slice at most, so an idle start does not buy a long burst. What the run still
// owes when the encoder ends is paid by the engine before it finishes.
class CpuLimiter {
public:
    using Clock = std::chrono::steady_clock;
    // The processor time the group has used so far; never less than an earlier answer.
    using CpuTimeSource = std::function<Clock::duration()>;

    CpuLimiter(int cpuUsage, CpuTimeSource cpuTime,
               std::chrono::milliseconds period = std::chrono::milliseconds(250));

    // What the encoder's group is to be told.
    enum Action : int { kNone = 0, kPause, kResume };

    // The share in percent a CPU Usage setting asks for; 100 for no limit.
    static int Percent(int cpuUsage) { return cpuUsage == 1 ? 85 : cpuUsage == 2 ? 70 : 100; }

    bool active() const { return percent_ < 100; }
    // What to do now; the processor time is read only when something is due.
    Action Step(Clock::time_point now);
    // When Step next has something to do; max() when never.
    Clock::time_point nextChange() const;
    bool paused() const { return paused_; }
    // The pause still owed for all the processor time used until now.
    Clock::duration Owed(Clock::time_point now);

private:
    // How much longer the run must last for the time used so far; negative for credit.
    Clock::duration Debt(Clock::time_point now, Clock::duration used, double rate) const;
    double FullRate() const;

    int percent_;
    CpuTimeSource cpuTime_;
    Clock::duration slice_;
    bool started_ = false;
    bool paused_ = false;
    Clock::time_point start_{};
    Clock::duration startCpu_{};
    Clock::time_point phaseStart_{};
    Clock::duration phaseCpu_{};
    Clock::time_point pauseEnd_{};
    Clock::duration forgiven_{};
    std::deque<double> rates_;
};
