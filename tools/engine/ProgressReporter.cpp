/*
 * Turns output time into rising progress values and limits how often they are posted. Update
 * raises pending_, Tick posts it once the interval allows, Flush posts it regardless, and Finish
 * posts the end.
 */
#include "ProgressReporter.h"

#include <cmath>

ProgressReporter::ProgressReporter(double totalSeconds, std::function<void(int)> post,
                                   std::chrono::milliseconds minInterval)
    : total_(totalSeconds), post_(std::move(post)), minInterval_(minInterval) {}

void ProgressReporter::Update(double outSeconds, Clock::time_point now) {
    if (total_ > 0 && outSeconds > 0) {
        // 50 seconds of 200 give 2500. The cap below is compared as a double, before a cast that a
        // huge share would overflow.
        const double share = std::floor(outSeconds / total_ * kDone);
        // Material past the expected total still is not the end: that is posted by Finish.
        const int value = share >= kDone - 1 ? kDone - 1 : static_cast<int>(share);
        if (value > pending_) {
            pending_ = value;
        }
    }
    Tick(now);
}

void ProgressReporter::Tick(Clock::time_point now) {
    // posted_ starts at -1, so the first value above 0 goes out without waiting.
    if (pending_ > posted_ && pending_ > 0 && (posted_ < 0 || now - lastPost_ >= minInterval_)) {
        posted_ = pending_;
        lastPost_ = now;
        post_(posted_);
    }
}

void ProgressReporter::Flush() {
    if (pending_ > posted_ && pending_ > 0) {
        posted_ = pending_;
        post_(posted_);
    }
}

void ProgressReporter::Finish() {
    pending_ = kDone;
    posted_ = kDone;
    post_(kDone);
}
