#pragma once

#include <chrono>
#include <functional>

// Turns seconds of output into the window's progress: hundredths of a percent of the total,
// never going back, 10000 only for a finished run, and not posted more often than needed.
class ProgressReporter {
public:
    using Clock = std::chrono::steady_clock;
    static constexpr int kDone = 10000;

    // totalSeconds <= 0: nothing to measure against; only the end is posted.
    ProgressReporter(double totalSeconds, std::function<void(int)> post,
                     std::chrono::milliseconds minInterval = std::chrono::milliseconds(100));

    void Update(double outSeconds, Clock::time_point now);
    // Posts a value held back by the interval once the interval has passed.
    void Tick(Clock::time_point now);
    // Posts a held-back value now: the encoder's last report tells how far it really came.
    void Flush();
    void Finish();
    int posted() const { return posted_; }

private:
    double total_;
    std::function<void(int)> post_;
    std::chrono::milliseconds minInterval_;
    int pending_ = 0;
    int posted_ = -1;
    Clock::time_point lastPost_{};
};
