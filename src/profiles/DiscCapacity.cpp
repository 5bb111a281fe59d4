/*
 * Looks up a disc image's gauge figures by short name and quality, and turns a length in seconds
 * into a gauge position.
 */
#include "DiscCapacity.h"

#include "ProfileRecord.h"

DiscCapacity DiscCapacityFor(std::string_view shortname, int videoQuality) {
    static constexpr DiscCapacity kDvd[4] = {
        {210, 225, 5, 30}, {180, 195, 5, 15}, {150, 165, 5, 15}, {120, 135, 5, 15}};
    static constexpr DiscCapacity kSvcd[4] = {
        {50, 55, 1, 5}, {45, 49, 1, 5}, {41, 45, 1, 5}, {38, 43, 1, 5}};
    static constexpr DiscCapacity kVcd[4] = {
        {124, 130, 2, 20}, {104, 120, 1, 10}, {84, 96, 1, 10}, {74, 85, 1, 10}};
    // Clamps the index to the four columns: -1 reads column 0 and 7 reads column 3.
    const int column = videoQuality < 0 ? 0 : (videoQuality > 3 ? 3 : videoQuality);
    if (IsDvdImageProfile(shortname)) {
        return kDvd[column];
    }
    if (IsSvcdImageProfile(shortname)) {
        return kSvcd[column];
    }
    return kVcd[column];
}

int32_t GaugeMinutes(int64_t checkedSeconds) {
    // The cast drops the fraction, so 90 seconds, about 1.5 minutes, show as 1.
    return static_cast<int32_t>(static_cast<float>(checkedSeconds) * 0.016666668f);
}
