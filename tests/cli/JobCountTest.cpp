#include "cli/JobCount.h"

#include <gtest/gtest.h>

namespace {

TEST(JobCount, AutoGivesEachConversionTheCoresItsOutputSizeNeeds) {
    struct Case {
        int cores, width, height;
        bool audioOnly;
        int sources, jobs;
    };
    const Case cases[] = {
        {15, 320, 240, false, 48, 15},  // a phone size: a conversion a core
        {15, 480, 320, false, 48, 15},  {15, 854, 480, false, 48, 15},  // up to 854x480
        {15, 1280, 720, false, 48, 7},                                  // 720p: two cores each
        {15, 1920, 1080, false, 48, 5},                                 // larger: three
        {15, 3840, 2160, false, 4, 4},  // never more than the sources
        {15, 0, 0, false, 48, 7},       // the source's size, unknown: as 720p
        {15, 0, 0, true, 48, 15},       // sound alone: one core each
        {15, 320, 240, false, 3, 3},    {15, 320, 240, false, 0, 1},
        {2, 320, 240, false, 48, 2},    {2, 1280, 720, false, 48, 1},
        {1, 1920, 1080, false, 48, 1},  // a small machine still runs one
        {4, 1920, 1080, false, 48, 1},  {64, 1920, 1080, false, 48, 21},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(JobCount::Auto(c.cores, c.width, c.height, c.audioOnly, c.sources), c.jobs)
            << c.cores << " cores, " << c.width << "x" << c.height << ", " << c.sources
            << " sources";
    }
}

}  // namespace
