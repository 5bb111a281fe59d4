/*
 * Holds the tables that tests compare a profile's outputs with: one row of Limits for each profile
 * and, for discs, the sizes and rates of both TV types. A disc row names its kind, which leads to
 * the matching entry in kDiscStandards; the row itself gives the default choices and the upper
 * limits. Everything is constant and inline, so several test files can include it and share one
 * copy. PrintTo is the hook by which GoogleTest prints a row.
 */
#pragma once

#include <map>
#include <ostream>
#include <set>
#include <string>

// What each shipped profile's outputs must meet: its container, codecs, sizes, rates and, for
// discs, the standard of the disc.
enum class Disc { None, Vcd, Svcd, Dvd };

// What a disc of each kind must hold, by TV type (0 NTSC, 1 PAL).
struct DiscStandard {
    // Indexed by TV type, so the pair {240, 288} means 240 lines for NTSC and 288 for PAL.
    int width[2], height[2];
    // NTSC's exact rate is 30000/1001, about 29.97003, so a measured rate has to be compared with
    // some tolerance.
    double fps[2];
    // Sound samples per second, the same for both TV types.
    int rate;
};
// Disc::None has no entry, so look a row's disc up only after checking for it; at() would throw.
// The first value of each pair agrees with the defaults of the disc rows below: disc-svcd has
// 480x480 at 29.97.
inline const std::map<Disc, DiscStandard> kDiscStandards = {
    {Disc::Vcd, {{352, 352}, {240, 288}, {29.97, 25}, 44100}},
    {Disc::Svcd, {{480, 480}, {480, 576}, {29.97, 25}, 44100}},
    {Disc::Dvd, {{720, 720}, {480, 576}, {29.97, 25}, 48000}},
};

// ffprobe gives this one name to the whole family, so MP4, MOV and 3GP files cannot be told apart
// by it; Limits::brand does that.
inline const char* const kMp4 = "mov,mp4,m4a,3gp,3g2,mj2";
// These sets are copied into kLimits at start-up and must stay above it. The names are ffprobe's
// and compared as text, so spelling and capitals count.
inline const std::set<std::string> kBaseline = {"Constrained Baseline", "Baseline"};
// Each H.264 set includes the lower ones: where Main is allowed, a Baseline stream is accepted
// too.
inline const std::set<std::string> kMain = {"Constrained Baseline", "Baseline", "Main"};
inline const std::set<std::string> kHigh = {"Constrained Baseline", "Baseline", "Main", "High"};
// For MPEG-4 video, not H.264: the rows use it under the key "mpeg4".
inline const std::set<std::string> kSimple = {"Simple Profile"};

// What one profile's outputs must meet. Sizes, rates and sample rates of 0 mean the source's.
struct Limits {
    // The rows fill these fields by position, so a new field in the middle shifts all values after
    // it in every row. As a plain pointer the name has to be compared as a string, not with ==.
    const char* shortname;
    // Rows of one group stand together in the table, set off by blank lines.
    const char* group;
    // Words count wherever they occur in the name, even inside a longer one: "disc-svcdimg" holds
    // vcd, img, vcdimg and svcdimg, while "disc-svcd" holds only vcd.
    std::set<std::string> classes;  // the class words the short name holds, and no others
    const char* format;             // ffprobe's format name
    // Only the beginning counts, because brands have four characters and may carry a version:
    // "3gp" also fits "3gp4". It is "" for the other containers.
    const char* brand;              // leading text of the MP4 family's major brand
    // The codecs a profile may end up with, not only its default: generic-mkv takes three kinds of
    // sound.
    std::set<std::string> video, audio;
    // The largest frame over all choices. For discs it is the PAL size: disc-vcd allows 288 lines
    // though its default has 240.
    int maxWidth, maxHeight;
    // Both are 0 where the picture keeps its source size, as in most generic rows; generic-3gp is
    // the exception with 176x144.
    int width, height;  // with the default choices
    // maxFps bounds the frame rate whatever the source has, while fps is the rate the default
    // choices give. With 30 and 0 a source of 25 stays at 25.
    double maxFps, fps;
    // All sample rates a file may have. The default below is one of them unless it is 0.
    std::set<int> rates;
    // 0 only for generic-original, whose sound keeps the source's rate.
    int rate;
    // A codec without an entry has no profile demanded: generic-3gp limits mpeg4 to the Simple
    // Profile but says nothing of h263.
    std::map<std::string, std::set<std::string>> videoProfiles;  // codec -> profiles allowed
    // Ten times the level, as H.264 streams carry it: 30 is level 3.0 and 41 is level 4.1. Rows
    // that restrict the H.264 profile set a level as well.
    int maxH264Level;                                            // 0: any
    // This is the enum declared above, a type of its own beside OutputExpectation::Disc; the names
    // match, but a value must be converted from one to the other.
    Disc disc;
};

// clang-format off
inline const Limits kLimits[] = {
    {"generic-avi", "Generic", {"avi"}, "avi", "", {"mpeg4"}, {"mp3"}, 1920, 1080, 0, 0, 30, 0, {44100, 48000}, 44100, {}, 0, Disc::None},
    {"generic-mpeg1", "Generic", {}, "mpeg", "", {"mpeg1video"}, {"mp2"}, 1920, 1080, 0, 0, 30, 29.97, {44100, 48000}, 44100, {}, 0, Disc::None},
    {"generic-mpeg2", "Generic", {}, "mpeg", "", {"mpeg2video"}, {"mp2", "ac3"}, 1920, 1080, 0, 0, 60, 29.97, {48000, 44100}, 48000, {}, 0, Disc::None},
    {"generic-wmv", "Generic", {}, "asf", "", {"wmv2", "wmv1"}, {"wmav2"}, 1920, 1080, 0, 0, 30, 0, {44100, 48000}, 44100, {}, 0, Disc::None},
    {"generic-mp4", "Generic", {}, kMp4, "isom", {"mpeg4"}, {"aac"}, 1920, 1080, 0, 0, 30, 0, {44100, 48000}, 44100, {}, 0, Disc::None},
    {"generic-mp4h264", "Generic", {}, kMp4, "isom", {"h264"}, {"aac"}, 1920, 1080, 0, 0, 30, 0, {44100, 48000}, 44100, {}, 0, Disc::None},
    {"generic-mov", "Generic", {}, kMp4, "qt", {"h264", "mpeg4"}, {"aac"}, 1920, 1080, 0, 0, 30, 0, {44100, 48000}, 44100, {}, 0, Disc::None},
    {"generic-flv", "Generic", {}, "flv", "", {"flv1", "h264"}, {"mp3"}, 1920, 1080, 0, 0, 30, 0, {44100, 22050}, 44100, {}, 0, Disc::None},
    {"generic-3gp", "Generic", {}, kMp4, "3gp", {"mpeg4", "h263"}, {"aac"}, 352, 288, 176, 144, 30, 0, {22050, 44100, 16000}, 22050, {{"mpeg4", kSimple}}, 0, Disc::None},
    {"generic-rm", "Generic", {}, "rm", "", {"rv20", "rv10"}, {"ac3"}, 1920, 1080, 0, 0, 30, 0, {44100, 48000}, 44100, {}, 0, Disc::None},
    {"generic-mkv", "Generic", {}, "matroska,webm", "", {"h264", "mpeg4"}, {"aac", "mp3", "ac3"}, 1920, 1080, 0, 0, 30, 0, {48000, 44100}, 48000, {}, 0, Disc::None},
    {"generic-original", "Generic", {"original"}, "avi", "", {"mpeg4"}, {"mp3"}, 1920, 1080, 0, 0, 30, 0, {44100}, 0, {}, 0, Disc::None},

    {"disc-vcd", "VCD SVCD DVD", {"vcd"}, "mpeg", "", {"mpeg1video"}, {"mp2"}, 352, 288, 352, 240, 29.97, 29.97, {44100}, 44100, {}, 0, Disc::Vcd},
    {"disc-svcd", "VCD SVCD DVD", {"vcd"}, "mpeg", "", {"mpeg2video"}, {"mp2"}, 480, 576, 480, 480, 29.97, 29.97, {44100}, 44100, {}, 0, Disc::Svcd},
    {"disc-dvd", "VCD SVCD DVD", {"dvd"}, "mpeg", "", {"mpeg2video"}, {"ac3", "mp2"}, 720, 576, 720, 480, 29.97, 29.97, {48000}, 48000, {}, 0, Disc::Dvd},
    {"disc-vcdimg", "VCD SVCD DVD", {"vcd", "img", "vcdimg"}, "mpeg", "", {"mpeg1video"}, {"mp2"}, 352, 288, 352, 240, 29.97, 29.97, {44100}, 44100, {}, 0, Disc::Vcd},
    {"disc-svcdimg", "VCD SVCD DVD", {"vcd", "img", "vcdimg", "svcdimg"}, "mpeg", "", {"mpeg2video"}, {"mp2"}, 480, 576, 480, 480, 29.97, 29.97, {44100}, 44100, {}, 0, Disc::Svcd},
    {"disc-dvdimg", "VCD SVCD DVD", {"dvd", "img", "dvdimg"}, "mpeg", "", {"mpeg2video"}, {"ac3", "mp2"}, 720, 576, 720, 480, 29.97, 29.97, {48000}, 48000, {}, 0, Disc::Dvd},

    {"apple-ipod-h264", "Apple", {}, kMp4, "M4V", {"h264"}, {"aac"}, 640, 480, 320, 240, 30, 0, {44100, 48000}, 44100, {{"h264", kBaseline}}, 30, Disc::None},
    {"apple-ipod-mpeg4", "Apple", {}, kMp4, "M4V", {"mpeg4"}, {"aac"}, 640, 480, 320, 240, 30, 0, {44100, 48000}, 44100, {{"mpeg4", kSimple}}, 0, Disc::None},
    {"apple-iphone", "Apple", {}, kMp4, "M4V", {"h264"}, {"aac"}, 640, 480, 480, 320, 30, 0, {44100, 48000}, 44100, {{"h264", kBaseline}}, 30, Disc::None},
    {"apple-ipad", "Apple", {}, kMp4, "isom", {"h264"}, {"aac"}, 1280, 768, 1280, 720, 30, 0, {48000, 44100}, 48000, {{"h264", kMain}}, 31, Disc::None},

    {"sony-psp-h264", "Sony", {}, kMp4, "isom", {"h264"}, {"aac"}, 480, 272, 480, 272, 30, 0, {48000, 24000}, 48000, {{"h264", kMain}}, 30, Disc::None},
    {"sony-psp-mpeg4", "Sony", {}, kMp4, "isom", {"mpeg4"}, {"aac"}, 368, 240, 320, 240, 30, 0, {48000, 24000}, 48000, {{"mpeg4", kSimple}}, 0, Disc::None},
    {"sony-ps3-h264", "Sony", {}, kMp4, "isom", {"h264"}, {"aac"}, 1920, 1080, 1280, 720, 30, 0, {48000, 44100}, 48000, {{"h264", kHigh}}, 41, Disc::None},
    {"sony-ps3-avi", "Sony", {"avi"}, "avi", "", {"mpeg4"}, {"mp3"}, 1280, 720, 1280, 720, 30, 0, {48000, 44100}, 48000, {}, 0, Disc::None},

    {"blackberry-h264", "BlackBerry", {}, kMp4, "isom", {"h264"}, {"aac"}, 480, 360, 480, 360, 30, 0, {44100, 48000}, 44100, {{"h264", kBaseline}}, 30, Disc::None},
    {"blackberry-mpeg4", "BlackBerry", {}, kMp4, "isom", {"mpeg4"}, {"aac"}, 320, 240, 320, 240, 30, 0, {44100, 22050}, 44100, {{"mpeg4", kSimple}}, 0, Disc::None},

    {"archos-avi", "Archos", {"avi"}, "avi", "", {"mpeg4"}, {"mp3"}, 720, 576, 720, 480, 30, 0, {44100, 48000}, 44100, {}, 0, Disc::None},
    {"archos-h264", "Archos", {}, kMp4, "isom", {"h264"}, {"aac"}, 800, 576, 720, 480, 30, 0, {44100, 48000}, 44100, {{"h264", kBaseline}}, 31, Disc::None},

    {"creative-zen-avi", "Creative", {"avi"}, "avi", "", {"mpeg4"}, {"mp3"}, 320, 240, 320, 240, 30, 0, {44100}, 44100, {{"mpeg4", kSimple}}, 0, Disc::None},
    {"creative-visionw-avi", "Creative", {"avi"}, "avi", "", {"mpeg4"}, {"mp3"}, 480, 272, 480, 272, 30, 0, {44100}, 44100, {{"mpeg4", kSimple}}, 0, Disc::None},

    {"iriver-pmp-avi", "iRiver", {"avi"}, "avi", "", {"mpeg4"}, {"mp3"}, 480, 272, 480, 272, 30, 0, {44100}, 44100, {{"mpeg4", kSimple}}, 0, Disc::None},

    {"nokia-nseries-mp4", "Nokia", {}, kMp4, "isom", {"mpeg4"}, {"aac"}, 320, 240, 320, 240, 30, 0, {44100, 48000}, 44100, {{"mpeg4", kSimple}}, 0, Disc::None},
    {"nokia-n900-h264", "Nokia", {}, kMp4, "isom", {"h264"}, {"aac"}, 800, 480, 800, 480, 30, 0, {44100, 48000}, 44100, {{"h264", kBaseline}}, 31, Disc::None},
    {"nokia-3gp", "Nokia", {}, kMp4, "3gp", {"mpeg4", "h263"}, {"aac"}, 352, 288, 176, 144, 30, 15, {22050, 16000, 44100}, 22050, {{"mpeg4", kSimple}}, 0, Disc::None},

    {"motorola-razr-3gp", "Motorola", {}, kMp4, "3gp", {"mpeg4", "h263"}, {"aac"}, 176, 144, 176, 144, 30, 15, {22050, 16000, 44100}, 22050, {{"mpeg4", kSimple}}, 0, Disc::None},
    {"motorola-droid-mp4", "Motorola", {}, kMp4, "isom", {"h264"}, {"aac"}, 854, 480, 854, 480, 30, 0, {44100, 48000}, 44100, {{"h264", kBaseline}}, 31, Disc::None},

    {"sonyericsson-3gp", "Sony Ericsson", {}, kMp4, "3gp", {"mpeg4", "h263"}, {"aac"}, 352, 288, 176, 144, 30, 15, {22050, 16000, 44100}, 22050, {{"mpeg4", kSimple}}, 0, Disc::None},
    {"sonyericsson-walkman-mp4", "Sony Ericsson", {}, kMp4, "isom", {"mpeg4"}, {"aac"}, 320, 240, 320, 240, 30, 0, {44100, 22050}, 44100, {{"mpeg4", kSimple}}, 0, Disc::None},
    {"sonyericsson-xperia-h264", "Sony Ericsson", {}, kMp4, "isom", {"h264"}, {"aac"}, 854, 480, 854, 480, 30, 0, {44100, 48000}, 44100, {{"h264", kBaseline}}, 31, Disc::None},

    {"palm-pre-h264", "Palm", {}, kMp4, "isom", {"h264"}, {"aac"}, 480, 360, 480, 320, 30, 0, {44100, 48000}, 44100, {{"h264", kBaseline}}, 30, Disc::None},
    {"palm-treo-mp4", "Palm", {}, kMp4, "isom", {"mpeg4"}, {"aac"}, 320, 240, 320, 240, 30, 0, {44100, 22050}, 44100, {{"mpeg4", kSimple}}, 0, Disc::None},

    {"microsoft-zune-h264", "MicroSoft", {}, kMp4, "isom", {"h264"}, {"aac"}, 720, 480, 320, 240, 30, 0, {44100, 48000}, 44100, {{"h264", kBaseline}}, 30, Disc::None},
    {"microsoft-zune-mpeg4", "MicroSoft", {}, kMp4, "isom", {"mpeg4"}, {"aac"}, 720, 480, 320, 240, 30, 0, {44100, 48000}, 44100, {{"mpeg4", kSimple}}, 0, Disc::None},
    {"microsoft-xbox360-wmv", "MicroSoft", {}, "asf", "", {"wmv2", "wmv1"}, {"wmav2"}, 1280, 720, 1280, 720, 30, 0, {48000, 44100}, 48000, {}, 0, Disc::None},
    {"microsoft-xbox360-h264", "MicroSoft", {}, kMp4, "isom", {"h264"}, {"aac"}, 1920, 1080, 1280, 720, 30, 0, {48000, 44100}, 48000, {{"h264", kHigh}}, 41, Disc::None},
};
// clang-format on

// Test names carry the short name only.
inline void PrintTo(const Limits& limits, std::ostream* os) {
    *os << limits.shortname;
}
