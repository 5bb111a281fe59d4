#include "JobCount.h"

#include <algorithm>

namespace {

struct SizeClass {
    long pixels;  // up to this many
    int threads;
};

// How many encoders share a core. One conversion at a time keeps 2.0 cores busy at 320x240, 2.5
// at 640x360, 3.5 at 1280x720 and 4.7 at 1920x1080 (CPU time over wall time, 15 cores), but its
// threads wait on each other much of the time, so more conversions than that ratio allows still
// gain: 48 ten-second 640x360 clips took 19.2 s five at once, 11.0 s eight and 9.2 s fifteen at
// once (the same 113-120 s of CPU time); eight 1280x720 clips 8.6 s one at a time, 5.2 s three
// and 4.6 s seven at once. So: a conversion a core up to 854x480, two cores one up to 720p, three
// above, which on 15 cores runs 15, 7 and 5 at once.
constexpr SizeClass kSizes[] = {
    {854L * 480, 1},
    {1280L * 720, 2},
};
constexpr int kLargestThreads = 3;

}  // namespace

int JobCount::EncoderThreads(int width, int height, bool audioOnly) {
    if (audioOnly) {
        return 1;
    }
    const long pixels = width > 0 && height > 0 ? static_cast<long>(width) * height : 1280L * 720;
    for (const SizeClass& s : kSizes) {
        if (pixels <= s.pixels) {
            return s.threads;
        }
    }
    return kLargestThreads;
}

int JobCount::Auto(int cores, int width, int height, bool audioOnly, int sources) {
    const int threads = EncoderThreads(width, height, audioOnly);
    return std::clamp(cores / threads, 1, std::max(1, sources));
}
