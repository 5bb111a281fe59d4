#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "profiles/AppSettings.h"
#include "profiles/ProfileRecord.h"
#include "profiles/ProfileTable.h"

// The user's choices for the profile settings.OutputFormat names. The writable form grows the
// list to reach the index (it runs parallel to the profile table); an index below zero throws
// std::out_of_range. The read-only form gives the defaults for an index the list lacks.
ProfileChoice& ChosenChoice(ProfileChoices& choices, const AppSettings& settings);
const ProfileChoice& ChosenChoice(const ProfileChoices& choices, const AppSettings& settings);

// One placeholder of a command template and the text it becomes.
struct TemplateValue {
    std::string placeholder;  // the text replaced, e.g. "__video_bitrate__"
    std::string text;
};

// The chosen profile with the user's choices for it, read once into typed values: what every
// argument text of a run (the engine's conversion and join, the authoring tools') is built from.
// A new conversion option is a value here and, when a template takes it, a placeholder in
// TemplateValues; the argument texts pick it up from there.
struct SelectedProfile {
    SelectedProfile(const ProfileRecord& profile, const ProfileChoice& choice,
                    int32_t volume = AppSettings{}.Volume);

    // The profile and choices settings.OutputFormat names; nullopt when it names no profile.
    static std::optional<SelectedProfile> Find(const ProfileTable& profiles,
                                               const ProfileChoices& choices,
                                               const AppSettings& settings);

    const ProfileRecord* profile;
    const ProfileChoice* choice;

    // command2 for an AVI profile's second codec or a disc profile's second TV type.
    const std::string* commandTemplate;
    bool secondCodec;         // an AVI profile's second codec (XviD rather than DivX)
    bool secondTvType;        // PAL rather than NTSC
    std::string videoCodec;   // the entry in lower case; the entry "wmv8" is "wmv2"
    int32_t videoBitrate;     // of the chosen video quality
    int32_t videoQscale;      // of the chosen video quality
    int32_t audioBitrate;     // of the chosen audio quality
    std::string audioCodec;   // the entry in lower case
    std::string audioSample;  // the entry's first five characters
    int64_t volumeDb;         // the volume setting in decibels: 0 at the middle position 8
    std::string aspectEntry;  // the entry as listed, remark included
    std::string aspect;       // "4/3", "16/9", or "" for the source's aspect
    double frameRate;         // the entry's number; below 0.1: the source's rate
    int32_t listedWidth;      // the size list's entry: 0 for the source's, 1 for Custom
    int32_t listedHeight;
    bool sizeFromSource;  // a non-disc profile whose size entry keeps the source's size
    int32_t width;        // the size to encode to, the Custom size when that is chosen
    int32_t height;
    bool letterbox;  // keep the source's aspect inside that size

    // The placeholders that depend on the profile and choices alone, in the order they are
    // replaced. "__video_frame__", "__video_size__" and "__output_format__" also depend on the
    // source and the output file and are filled in by the argument builder.
    std::vector<TemplateValue> TemplateValues() const;
};

// The template with every placeholder of values replaced, in order.
std::string FillTemplate(std::string text, const std::vector<TemplateValue>& values);

// Every occurrence of from in text replaced by to, left to right.
void ReplaceAll(std::string& text, std::string_view from, std::string_view to);
