#pragma once

#include <cstdint>
#include <string_view>

// How many minutes a disc image holds at a quality, and the gauge's scale for it.
struct DiscCapacity {
    int capacity;   // minutes that fit
    int scaleEnd;   // right edge of the gauge
    int tickStep;   // short ticks
    int labelStep;  // labelled ticks
};

// By the profile's kind (DVD, SVCD, else VCD) and its video quality index. A quality outside the
// table takes the nearest column, so the capacity is always positive.
DiscCapacity DiscCapacityFor(std::string_view shortname, int videoQuality);

// The gauge's position for the checked sources' total length: whole minutes, as the window's
// single-precision product gives them.
int32_t GaugeMinutes(int64_t checkedSeconds);
