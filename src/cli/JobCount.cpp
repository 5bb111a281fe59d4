#include "JobCount.h"

#include <algorithm>

namespace {

struct SizeClass {
    long pixels;  // up to this many
    int threads;
};

// Measured on 15 cores with 10 s clips (CPU time over wall time of one conversion): 320x240
// keeps about 2 cores busy, 640x360 to 854x480 about 3, 1280x720 about 6; from 1080p on the
// encoder's threads take every core, so a second engine only competes with the first.
constexpr SizeClass kSizes[] = {
    {320L * 240, 2},
    {854L * 480, 3},
    {1280L * 720, 6},
};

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
    return 0;  // all of them
}

int JobCount::Auto(int cores, int width, int height, bool audioOnly, int sources) {
    const int threads = EncoderThreads(width, height, audioOnly);
    const int n = threads == 0 ? 1 : std::max(1, cores / threads);
    return std::clamp(n, 1, std::max(1, sources));
}
