/*
 * Composes the progress line from the figures held in the struct. The same pace estimate serves
 * the file and the batch, and the finished text is then fitted to the width.
 */
#include "ProgressLine.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "text/TextFormat.h"

namespace {

// Below this share the pace says too little.
constexpr double kLeastFraction = 0.005;

std::string Percent(double fraction) {
    char text[16];
    std::snprintf(text, sizeof text, "%.1f %%", fraction * 100.0);
    return text;
}

}  // namespace

// Assumes the pace so far holds: a quarter done in 30 s leaves 30 * 0.75 / 0.25 = 90 s. Callers
// must test for a negative result before formatting it.
double RemainingSeconds(double fraction, double elapsed) {
    if (fraction < kLeastFraction || elapsed <= 0) {
        return -1;
    }
    return fraction >= 1 ? 0 : elapsed * (1 - fraction) / fraction;
}

std::string AboutTimeLeft(double seconds) {
    // Rounds up at each step, so the estimate is not cut short: 59.2 s counts as 60 and reads
    // "about 1 min left", 3601 s makes 61 minutes and reads "about 1 h 1 min left".
    const long s = std::lround(std::ceil(std::max(seconds, 0.0)));
    if (s < 60) {
        return "about " + std::to_string(s) + " s left";
    }
    const long minutes = (s + 59) / 60;
    if (minutes < 60) {
        return "about " + std::to_string(minutes) + " min left";
    }
    return "about " + std::to_string(minutes / 60) + " h " + std::to_string(minutes % 60) +
           " min left";
}

std::string ProgressLine::Text(std::size_t columns) const {
    std::string tail;
    if (fraction >= 0) {
        tail += "  " + Percent(fraction);
        if (mediaSeconds > 0 && elapsed > 0 && fraction > 0) {
            char speed[32];
            // Media seconds done per second spent: half of a 600 s range in 100 s is 3.0x.
            std::snprintf(speed, sizeof speed, "  %.1fx real time",
                          fraction * mediaSeconds / elapsed);
            tail += speed;
        }
    }
    tail += "  " + FormatDuration(elapsed) + " elapsed";
    const double left = RemainingSeconds(fraction, elapsed);
    tail += left < 0 ? std::string("  --:--:-- left") : "  " + FormatDuration(left) + " left";
    if (files > 0) {
        tail += "  | file " + std::to_string(file) + " of " + std::to_string(files);
        if (batchFraction >= 0) {
            // The cast cuts the fraction off, so 99.9 shows as 99 and 100 appears only at the full
            // share.
            tail += ", " + std::to_string(static_cast<int>(batchFraction * 100.0)) + " %";
            const double batchLeft = RemainingSeconds(batchFraction, batchElapsed);
            if (batchLeft >= 0) {
                tail += ", " + AboutTimeLeft(batchLeft);
            }
        }
    }
    std::string head = label;
    if (columns > 0) {
        // The name gives way first, then the figures' end.
        const std::size_t room = columns - 1;
        if (head.size() + tail.size() > room) {
            // With 80 columns and a tail of 60, 79 - 60 = 19 characters remain: "..." and the
            // label's last 16. The comparison comes first because the unsigned subtraction would
            // wrap for a long tail; the floor of 4 leaves the dots and one character.
            const std::size_t keep = room > tail.size() + 4 ? room - tail.size() : 4;
            if (head.size() > keep) {
                head = "..." + head.substr(head.size() - (keep - 3));
            }
        }
        std::string whole = head + tail;
        if (whole.size() > room) {
            whole.resize(room);
        }
        return whole;
    }
    return head + tail;
}
