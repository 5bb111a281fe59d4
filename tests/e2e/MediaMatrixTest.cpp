// Every profile against the corpus of real-world sources: each output is judged as a player
// shows it. "Classes" is the representative set the suite runs (each class of fault against the
// profile families where it can occur); "Matrix" is every profile times every source, which
// ./dev media runs and tabulates.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "profiles/FormatGroups.h"
#include "sources/MediaProbe.h"
#include "support/EngineConversion.h"
#include "support/MediaCorpus.h"
#include "support/OutputCheck.h"
#include "support/ProfileLimits.h"
#include "support/TempDir.h"

namespace fs = std::filesystem;

namespace {

// ./dev media makes the corpus once for all the runs; alone, a test makes what it needs.
std::string CorpusFolder() {
    static TempDir own;
    const char* shared = std::getenv("MEDIA_CORPUS_DIR");
    return shared != nullptr && *shared != '\0' ? std::string(shared) + "/" : own.path();
}

struct MatrixCase {
    std::string profile;
    std::string source;
};

void PrintTo(const MatrixCase& c, std::ostream* os) {
    *os << c.profile << " " << c.source;
}

std::string CaseName(const ::testing::TestParamInfo<MatrixCase>& info) {
    std::string name = info.param.profile + "__" + info.param.source;
    for (char& c : name) {
        c = std::isalnum(static_cast<unsigned char>(c)) ? c : '_';
    }
    return name;
}

const Limits& LimitsOf(const std::string& shortname) {
    for (const Limits& l : kLimits) {
        if (l.shortname == shortname) {
            return l;
        }
    }
    throw std::out_of_range("no limits for " + shortname);
}

OutputExpectation::Disc DiscOf(Disc d) {
    switch (d) {
        case Disc::Vcd:
            return OutputExpectation::Disc::Vcd;
        case Disc::Svcd:
            return OutputExpectation::Disc::Svcd;
        case Disc::Dvd:
            return OutputExpectation::Disc::Dvd;
        case Disc::None:
            break;
    }
    return OutputExpectation::Disc::None;
}

// What the profile's default choices ask of an output of this source.
OutputExpectation Expect(const ProfileRecord& p, const Limits& lim, const CorpusSource& s,
                         const SourceItem& item) {
    OutputExpectation e;
    e.video = s.video;
    e.audio = s.audio;
    e.seconds = s.seconds;
    e.marked = !s.madeByGstreamer;
    e.displayAspect = s.DisplayAspect();
    if (IsKeepFormatProfile(p.profile_shortname)) {
        e.progressive = !s.interlaced;  // a copy keeps its fields, and says so
        return e;
    }
    e.progressive = true;
    e.formats = {lim.format};
    e.videoCodecs = lim.video;
    e.audioCodecs = lim.audio;
    e.pixelFormats = {"yuv420p", "yuvj420p"};
    ProfileChoice defaults;
    const std::string& size = ListEntry(p.video_size, defaults.video_size);
    int w = item.width, h = item.height;
    if (size != "Source") {
        std::sscanf(size.c_str(), "%dx%d", &w, &h);
    }
    e.maxWidth = std::min(lim.maxWidth, w);
    e.maxHeight = std::min(lim.maxHeight, h);
    e.disc = DiscOf(lim.disc);
    if (lim.disc != Disc::None) {
        const DiscStandard& d = kDiscStandards.at(lim.disc);
        e.frameSizes = {{d.width[0], d.height[0]}};
        e.maxWidth = d.width[0];
        e.maxHeight = d.height[0];
        const std::string& aspect = ListEntry(p.video_aspect, defaults.video_aspect);
        e.aspectFlag = aspect.find("16:9") != std::string::npos ? 16.0 / 9 : 4.0 / 3;
    }
    return e;
}

class MediaMatrixTest : public ::testing::TestWithParam<MatrixCase> {};

TEST_P(MediaMatrixTest, GivesAPlayableFileOfTheRightShape) {
    const MatrixCase& c = GetParam();
    const ProfileRecord* p = FindShippedProfile(c.profile);
    ASSERT_NE(p, nullptr) << c.profile;
    const CorpusSource& s = CorpusSourceNamed(c.source);
    std::string problem;
    const std::string path = MakeCorpusFile(s, CorpusFolder(), &problem);
    ASSERT_FALSE(path.empty()) << problem;
    TempDir runtime, work;
    EngineConversion engine(runtime.path());
    SourceItem item;
    if (!s.video) {
        // Every profile makes a video: sound alone is refused when it is added, with its reason.
        EXPECT_FALSE(engine.Identify(path, &item, &problem));
        const std::string text = kSoundOnlyText;
        const size_t at = text.find("%s");
        EXPECT_EQ(problem, "refused: " + text.substr(0, at) + path + text.substr(at + 2) + "\n");
        return;
    }
    ASSERT_TRUE(engine.Identify(path, &item, &problem)) << problem;
    // The list shows the picture as a player does: turned, in stored pixels.
    EXPECT_EQ(item.width, s.rotation % 180 ? s.height : s.width);
    EXPECT_EQ(item.height, s.rotation % 180 ? s.width : s.height);
    const std::string out = engine.Convert(*p, item, ProfileChoice{}, work.path(), &problem);
    ASSERT_FALSE(out.empty()) << problem;
    const OutputVerdict v = CheckOutput(out, Expect(*p, LimitsOf(c.profile), s, item), work.path());
    EXPECT_TRUE(v.ok()) << v.Text();
}

std::vector<MatrixCase> EveryPair() {
    std::vector<MatrixCase> cases;
    for (const Limits& l : kLimits) {
        for (const CorpusSource& s : CorpusSources()) {
            cases.push_back({l.shortname, s.name});
        }
    }
    return cases;
}

// Each class of fault against the profile families where it showed.
const MatrixCase kClasses[] = {
    // Frame sizes and letterboxed shapes: anamorphic and turned sources on discs and devices.
    {"disc-dvd", "anamorphic-pal-16x9"},
    {"disc-svcd", "anamorphic-pal-4x3"},
    {"disc-vcdimg", "anamorphic-ntsc-16x9"},
    {"disc-dvdimg", "rotated-90"},
    {"apple-ipod-h264", "anamorphic-pal-16x9"},
    {"apple-ipod-h264", "rotated-90"},
    {"sony-psp-h264", "anamorphic-ntsc-4x3"},
    // Turned phone clips at the source's size, and copied with their turn.
    {"generic-mp4h264", "rotated-90"},
    {"generic-avi", "rotated-270"},
    {"generic-mkv", "rotated-180"},
    {"generic-original", "rotated-90"},
    // 10-bit and 4:2:2 on device, generic H.264 and disc profiles.
    {"apple-iphone", "hevc-main10"},
    {"generic-mp4h264", "h264-high10"},
    {"disc-dvd", "prores-422"},
    {"sony-ps3-h264", "prores-422"},
    // Odd sizes where the encoders take even ones.
    {"generic-mp4h264", "odd-size"},
    {"generic-mov", "odd-size"},
    {"generic-wmv", "odd-size"},
    {"generic-rm", "odd-size"},
    // Interlaced sources on progressive and disc outputs.
    {"generic-mp4h264", "interlaced-mpeg2"},
    {"generic-avi", "interlaced-dv"},
    {"disc-dvd", "interlaced-mpeg2"},
    // RealMedia at HD sizes.
    {"generic-rm", "hd-1080p"},
    // The rest of the corpus once each.
    {"generic-avi", "easy"},
    {"generic-mp4", "surround-5.1"},
    {"generic-flv", "variable-rate"},
    {"generic-mpeg2", "two-audio-subtitle"},
    {"generic-mkv", "gstreamer-theora"},
    // A video without sound gets a silent track; VideoCD needs one throughout.
    {"disc-vcd", "silent"},
    {"generic-mp4", "audio-only"},
};

INSTANTIATE_TEST_SUITE_P(Classes, MediaMatrixTest, ::testing::ValuesIn(kClasses), CaseName);
INSTANTIATE_TEST_SUITE_P(Matrix, MediaMatrixTest, ::testing::ValuesIn(EveryPair()), CaseName);

// Matroska and WebM state no bitrate: the properties show one worked out from the packets.
TEST(MediaProperties, BitratesOfMatroskaAndWebmSourcesAreKnown) {
    for (const char* name : {"two-audio-subtitle", "odd-size"}) {
        SCOPED_TRACE(name);
        std::string problem;
        const std::string path = MakeCorpusFile(CorpusSourceNamed(name), CorpusFolder(), &problem);
        ASSERT_FALSE(path.empty()) << problem;
        TempDir runtime;
        EngineConversion engine(runtime.path());
        SourceItem item;
        ASSERT_TRUE(engine.Identify(path, &item, &problem)) << problem;
        const double total = fs::file_size(path) * 8.0 / 1000 / CorpusSourceNamed(name).seconds;
        EXPECT_GT(item.videoBitrate, 0.3 * total);
        EXPECT_LT(item.videoBitrate, 1.1 * total);
        EXPECT_GT(item.audioBitrate, 16);
        EXPECT_LT(item.videoBitrate + item.audioBitrate, 1.2 * total);
    }
}

}  // namespace
