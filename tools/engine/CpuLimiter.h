#pragma once

#include <chrono>

// Lets the encoder run only a share of the time (cpuUsage 1: 85 %, 2: 70 %, else all of it) by
// stopping and continuing its process group: runs of a fixed slice, each followed by the pause
// that the running time so far has earned. A continued encoder is back at its full rate at once
// and uses no more processor time over the run, so the period only sets how long each pause
// lasts; what the last slice still owes when the encoder ends is paid by the engine before it
// finishes.
class CpuLimiter {
public:
    using Clock = std::chrono::steady_clock;

    explicit CpuLimiter(int cpuUsage,
                        std::chrono::milliseconds period = std::chrono::milliseconds(3000));

    // What the encoder's group is to be told.
    enum Action : int { kNone = 0, kPause, kResume };

    bool active() const { return percent_ < 100; }
    // What to do now.
    Action Step(Clock::time_point now);
    // When Step next has something to do; max() when never.
    Clock::time_point nextChange() const;
    bool paused() const { return paused_; }
    // The pause still owed for all the running time until now.
    Clock::duration Owed(Clock::time_point now) const;

private:
    Clock::duration PauseFor(Clock::duration ran) const;

    int percent_;
    Clock::duration slice_;
    bool started_ = false;
    bool paused_ = false;
    Clock::time_point phaseStart_{};
    Clock::duration ran_{};
    Clock::duration stopped_{};
};
