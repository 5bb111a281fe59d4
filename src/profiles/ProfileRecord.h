#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>

// Text list slots hold at most 31 characters; an empty slot ends the list for its readers.
constexpr std::size_t kTextSlotChars = 31;

template <std::size_t N>
using TextList = std::array<std::string, N>;
template <std::size_t N>
using IntList = std::array<int32_t, N>;

// One output profile, one section of the profile database. Capacities are those of the database.
struct ProfileRecord {
    static constexpr std::size_t kNameChars = 255;
    static constexpr std::size_t kShortNameChars = 31;
    static constexpr std::size_t kExtNameChars = 7;
    static constexpr std::size_t kCommandChars = 1023;
    static constexpr std::size_t kJoinCmdChars = 255;

    std::string name;
    std::string profile_shortname;
    std::string file_extname;
    TextList<16> video_codec;
    TextList<16> video_quality;
    IntList<16> video_bitrate{};
    IntList<16> video_qscale{};
    TextList<64> video_size;
    IntList<64> video_width{};
    IntList<64> video_height{};
    TextList<16> video_frame;
    TextList<8> video_aspect;
    TextList<8> video_tvtype;
    TextList<16> audio_codec;
    TextList<32> audio_quality;
    IntList<32> audio_bitrate{};
    TextList<16> audio_sample;
    int32_t flag_onlyaudio = 0;
    int32_t flag_psp = 0;
    std::string command1;
    std::string command2;
    std::string joincmd;
};

// Entries before the first empty slot.
template <std::size_t N>
int ListLength(const TextList<N>& list) {
    std::size_t n = 0;
    while (n < N && !list[n].empty()) {
        ++n;
    }
    return static_cast<int>(n);
}

// Entry i of a list, or an empty text / 0 when i names no slot.
template <std::size_t N>
const std::string& ListEntry(const TextList<N>& list, int i) {
    static const std::string empty;
    return i >= 0 && static_cast<std::size_t>(i) < N ? list[static_cast<std::size_t>(i)] : empty;
}
template <std::size_t N>
int32_t ListEntry(const IntList<N>& list, int i) {
    return i >= 0 && static_cast<std::size_t>(i) < N ? list[static_cast<std::size_t>(i)] : 0;
}

// Profile classes: case-sensitive substring tests on the short name.
inline bool HasClass(std::string_view shortname, std::string_view word) {
    return shortname.find(word) != std::string_view::npos;
}
inline bool IsDiscImageProfile(std::string_view s) {
    return HasClass(s, "img");
}
inline bool IsDvdImageProfile(std::string_view s) {
    return HasClass(s, "dvdimg");
}
inline bool IsVcdImageProfile(std::string_view s) {
    return HasClass(s, "vcdimg");
}
inline bool IsSvcdImageProfile(std::string_view s) {
    return HasClass(s, "svcdimg");
}
inline bool IsDiscProfile(std::string_view s) {
    return HasClass(s, "vcd") || HasClass(s, "dvd");
}
inline bool IsAviProfile(std::string_view s) {
    return HasClass(s, "avi");
}
inline bool IsKeepFormatProfile(std::string_view s) {
    return HasClass(s, "original");
}
