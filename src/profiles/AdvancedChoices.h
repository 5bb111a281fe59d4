#pragma once

#include <array>

#include "AppSettings.h"
#include "ProfileRecord.h"

// The Audio Volume list: the position is the value of Volume.
inline constexpr std::array<const char*, 17> kVolumeEntries{
    "20%",  "30%",  "40%",  "50%",  "60%",  "70%",  "80%",  "90%", "Original",
    "125%", "150%", "175%", "200%", "225%", "250%", "275%", "300%"};
inline constexpr int kOriginalVolume = 8;

// The DVD Chapter list: the position is the value of DVDChapter.
inline constexpr std::array<const char*, 5> kChapterEntries{
    "No Split Chapter", "10minutes/chapter", "15minutes/chapter", "20minutes/chapter",
    "30minutes/chapter"};

// The positions the Advanced Settings lists show; -1 is a list without a selection.
struct AdvancedPositions {
    int videoCodec = -1;
    int audioCodec = -1;
    int audioSample = -1;
    int volume = -1;
    int chapter = -1;
};

// The stored positions that name an entry of their list, -1 for the others (a hand-edited
// settings file); a keep-format profile always shows "Original".
AdvancedPositions OpeningPositions(const ProfileRecord& profile, const ProfileChoice& choice,
                                   const AppSettings& settings);

// OK: a list without a selection keeps its stored value, a keep-format profile keeps Volume and
// only a DVD image profile stores DVDChapter.
void StoreAdvanced(const ProfileRecord& profile, const AdvancedPositions& positions,
                   ProfileChoice& choice, AppSettings& settings);
