#include "JobCount.h"

#include <algorithm>

namespace {

struct SizeClass {
    long pixels;  // up to this many
    int threads;
};

// The CPU time over the wall time of one conversion at a time to H.264 from a 10 s 1280x720 clip,
// measured on 15 cores: 320x240 kept 2.0 cores busy, 640x360 2.5, 1280x720 3.5, 1920x1080 4.7.
// Eight such clips at 1920x1080 took 21.5 s
// one at a time, 9.8 s three at once and 7.4 s four at once; at 320x240 5.5 s one at a time and
// 2.2 s four at once. So: cores / these threads, which on 15 cores runs 7, 5, 3 and 3 at once.
constexpr SizeClass kSizes[] = {
    {320L * 240, 2},
    {854L * 480, 3},
    {1280L * 720, 4},
};
constexpr int kLargestThreads = 5;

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
