/*
 * Builds the JSON texts from the profile table and from single file results. Both go through Dump,
 * which settles the handling of bad bytes and the closing line break; the ordered JSON type keeps
 * the keys in the order written here.
 */
#include "JsonReport.h"

#include <cmath>
#include <nlohmann/json.hpp>

#include "BatchChoices.h"

namespace {

using Json = nlohmann::ordered_json;

// An indent of -1 puts the whole value on one line, 2 spreads it out. Without the replace handler
// dump would throw on a name that is not UTF-8.
std::string Dump(const Json& j, int indent) {
    return j.dump(indent, ' ', false, Json::error_handler_t::replace) + "\n";
}

template <std::size_t N>
Json Entries(const TextList<N>& list) {
    // Made an array at once, since a default value would be written as null when the list is
    // empty.
    Json entries = Json::array();
    for (int i = 0; i < ListLength(list); ++i) {
        entries.push_back(list[static_cast<std::size_t>(i)]);
    }
    return entries;
}

}  // namespace

std::string JsonReport::Profiles(const ProfileTable& profiles) {
    Json all = Json::array();
    for (const ProfileRecord& p : profiles.records) {
        Json sizes = Json::array();
        // The three lists run in parallel: the length of video_size decides how many widths and
        // heights are read.
        for (int i = 0; i < ListLength(p.video_size); ++i) {
            const auto at = static_cast<std::size_t>(i);
            sizes.push_back({{"entry", p.video_size[at]},
                             {"width", p.video_width[at]},
                             {"height", p.video_height[at]}});
        }
        all.push_back({{"shortName", p.profile_shortname},
                       {"name", p.name},
                       {"group", ProfileGroupOf(p.profile_shortname)},
                       {"extension", p.file_extname},
                       {"audioOnly", p.flag_onlyaudio != 0},
                       {"videoCodecs", Entries(p.video_codec)},
                       {"videoQualities", Entries(p.video_quality)},
                       {"sizes", sizes},
                       {"frameRates", Entries(p.video_frame)},
                       {"aspects", Entries(p.video_aspect)},
                       {"tvTypes", Entries(p.video_tvtype)},
                       {"audioCodecs", Entries(p.audio_codec)},
                       {"audioQualities", Entries(p.audio_quality)},
                       {"sampleRates", Entries(p.audio_sample)}});
    }
    return Dump(all, 2);
}

std::string JsonReport::Result(const FileResult& r) {
    // Empty texts become null, so a script can tell "none" from a value. Seconds are rounded to
    // tenths: 12.34 gives 123.4, then 123, then 12.3.
    const Json j = {{"source", r.source},
                    {"output", r.output.empty() ? Json(nullptr) : Json(r.output)},
                    {"status", r.status},
                    {"reason", r.reason.empty() ? Json(nullptr) : Json(r.reason)},
                    {"seconds", std::round(r.seconds * 10.0) / 10.0}};
    return Dump(j, -1);
}
