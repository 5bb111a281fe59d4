/*
 * Resolves the selected profile and the user's list positions into the values a command template
 * needs. Find looks up the record and its choice, the constructor works out codec, size, aspect,
 * volume and command, and TemplateValues pairs placeholders with texts for FillTemplate. A
 * SelectedProfile points into the profile table and the choices, so both must outlive it and must
 * not be resized meanwhile.
 */
#include "SelectedProfile.h"

#include <charconv>
#include <stdexcept>

namespace {

// ASCII only: the locale the window runs in must not change option words.
std::string Lowercase(std::string text) {
    for (char& c : text) {
        if (c >= 'A' && c <= 'Z') {
            c = static_cast<char>(c - 'A' + 'a');
        }
    }
    return text;
}

// A leading decimal number as atof reads it, but always with '.' whatever the locale; 0 if none.
double ReadNumber(std::string_view text) {
    std::size_t i = text.find_first_not_of(" \t\n\v\f\r");
    if (i == std::string_view::npos) {
        return 0;
    }
    // from_chars accepts a minus sign but no plus sign, so a plus is stepped over: "+25" gives 25.
    if (text[i] == '+') {
        ++i;
    }
    double v = 0;
    // Reading stops at the first character that cannot continue the number, so "29.97 fps" gives
    // 29.97. No number, or one out of range, gives 0.
    const auto [end, ec] = std::from_chars(text.data() + i, text.data() + text.size(), v);
    return ec == std::errc() ? v : 0;
}

// Finds the ratio anywhere in the entry, so "16:9 Widescreen" gives "16/9". An entry with neither
// ratio gives an empty text, on which TemplateValues drops the aspect option.
std::string AspectArgument(const std::string& entry) {
    if (entry.find("4:3") != std::string::npos) {
        return "4/3";
    }
    if (entry.find("16:9") != std::string::npos) {
        return "16/9";
    }
    return "";
}

}  // namespace

// For writing: grows the choices with default entries up to the selected profile, so the reference
// is to a real slot. Growing can move the vector, which ends earlier references into it.
ProfileChoice& ChosenChoice(ProfileChoices& choices, const AppSettings& settings) {
    if (settings.OutputFormat < 0) {
        throw std::out_of_range("OutputFormat names no profile");
    }
    const auto index = static_cast<std::size_t>(settings.OutputFormat);
    if (index >= choices.size()) {
        choices.resize(index + 1);
    }
    return choices[index];
}

// For reading: never grows the choices, and a profile without an entry gets one shared set of
// defaults.
const ProfileChoice& ChosenChoice(const ProfileChoices& choices, const AppSettings& settings) {
    static const ProfileChoice defaults;
    const auto index = static_cast<std::size_t>(settings.OutputFormat);
    return settings.OutputFormat >= 0 && index < choices.size() ? choices[index] : defaults;
}

// Several members are computed from others, such as aspect from aspectEntry and width from
// listedWidth, so the class must declare those sources first: members are initialised in
// declaration order. A listed width or height of 1 selects the custom size for both; a 0 in either
// means the source's size, except for disc profiles. Volume position 8 gives 2 * 8 - 16 = 0 and
// position 0 gives -16; the 64-bit product cannot overflow on a wild stored value.
SelectedProfile::SelectedProfile(const ProfileRecord& p, const ProfileChoice& c, int32_t volume)
    : profile(&p),
      choice(&c),
      secondCodec(c.video_codec != 0),
      secondTvType(c.video_tvtype != 0),
      videoCodec(ListEntry(p.video_codec, c.video_codec)),
      videoBitrate(ListEntry(p.video_bitrate, c.video_quality)),
      videoQscale(ListEntry(p.video_qscale, c.video_quality)),
      audioBitrate(ListEntry(p.audio_bitrate, c.audio_quality)),
      audioCodec(Lowercase(ListEntry(p.audio_codec, c.audio_codec))),
      audioSample(ListEntry(p.audio_sample, c.audio_sample).substr(0, 5)),
      volumeDb(2 * static_cast<int64_t>(volume) - 16),
      aspectEntry(ListEntry(p.video_aspect, c.video_aspect)),
      aspect(AspectArgument(aspectEntry)),
      frameRate(ReadNumber(ListEntry(p.video_frame, c.video_frame))),
      listedWidth(ListEntry(p.video_width, c.video_size)),
      listedHeight(ListEntry(p.video_height, c.video_size)),
      sizeFromSource((listedWidth == 0 || listedHeight == 0) &&
                     !IsDiscProfile(p.profile_shortname)),
      width(listedWidth == 1 || listedHeight == 1 ? c.custom_width : listedWidth),
      height(listedWidth == 1 || listedHeight == 1 ? c.custom_height : listedHeight),
      letterbox(c.video_letterbox != 0) {
    // Only the exact entry: profiles that spell it otherwise have always been given it as is.
    videoCodec = videoCodec == "wmv8" ? "wmv2" : Lowercase(videoCodec);
    // An "avi" name is tested first and goes by the codec position; a disc name goes by the TV
    // type. All other profiles use command1.
    const bool second = IsAviProfile(p.profile_shortname)    ? secondCodec
                        : IsDiscProfile(p.profile_shortname) ? secondTvType
                                                             : false;
    commandTemplate = second ? &p.command2 : &p.command1;
}

std::optional<SelectedProfile> SelectedProfile::Find(const ProfileTable& profiles,
                                                     const ProfileChoices& choices,
                                                     const AppSettings& settings) {
    const ProfileRecord* p = profiles.at(settings.OutputFormat);
    if (p == nullptr) {
        return std::nullopt;
    }
    // A profile without a stored choice is still found and uses the defaults.
    return SelectedProfile(*p, ChosenChoice(choices, settings), settings.Volume);
}

std::vector<TemplateValue> SelectedProfile::TemplateValues() const {
    std::vector<TemplateValue> values = {
        {"__video_codec__", videoCodec},
        {"__video_bitrate__", std::to_string(videoBitrate)},
        {"__audio_bitrate__", std::to_string(audioBitrate)},
        {"__vqscale__", std::to_string(videoQscale)},
        {"__audio_codec__", audioCodec},
        {"__audio_sample__", audioSample},
        {"__volume__", std::to_string(volumeDb)},
    };
    // Without an aspect the sub-option goes whole: the source's aspect stays.
    if (aspect.empty()) {
        // The placeholder includes the option's name and colon, so no empty "aspect=" is left in
        // the command.
        values.push_back({":aspect=__video_aspect__", ""});
    } else {
        values.push_back({"__video_aspect__", aspect});
    }
    return values;
}

// Values are applied in vector order to the whole text, so a later placeholder is also replaced
// inside text inserted earlier. The template comes in by value, so the caller's string stays
// unchanged.
std::string FillTemplate(std::string text, const std::vector<TemplateValue>& values) {
    for (const TemplateValue& v : values) {
        ReplaceAll(text, v.placeholder, v.text);
    }
    return text;
}

// The search resumes after the inserted text, so a replacement that contains from does not loop:
// "a" to "aa" turns "aba" into "aabaa". from must not be empty, since an empty text is found at
// every position.
void ReplaceAll(std::string& text, std::string_view from, std::string_view to) {
    for (std::size_t pos = text.find(from); pos != std::string::npos;
         pos = text.find(from, pos + to.size())) {
        text.replace(pos, from.size(), to);
    }
}
