// The corpus is what it claims to be, and the checker sees in a file what a player shows: each
// corpus source passes as itself, and each fault a conversion can make is caught.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "support/MediaCorpus.h"
#include "support/MediaTools.h"
#include "support/OutputCheck.h"
#include "support/TempDir.h"

namespace {

// One corpus folder for the whole run: the sources are made once.
const std::string& CorpusFolder() {
    // The static is built on the first call and lives until the process ends, so the reference
    // handed out stays valid for every test here that makes its source in this folder.
    static TempDir dir;
    return dir.path();
}

// Turns a source's own description into what the checker should find, so an untouched file has to
// pass. The fault tests start from the same expectation and then narrow size and pixel format. A
// source without video leaves the pixel format list at its default.
OutputExpectation AsItself(const CorpusSource& s) {
    OutputExpectation e;
    e.video = s.video;
    e.audio = s.audio;
    e.seconds = s.seconds;
    e.displayAspect = s.DisplayAspect();
    e.marked = !s.madeByGstreamer;
    e.progressive = !s.interlaced;
    if (s.video) {
        e.pixelFormats = {s.pixelFormat};
    }
    return e;
}

class CorpusSourceTest : public ::testing::TestWithParam<CorpusSource> {};

TEST_P(CorpusSourceTest, IsWhatItClaimsAndPassesAsItself) {
    const CorpusSource& s = GetParam();
    std::string error;
    const std::string path = MakeCorpusFile(s, CorpusFolder(), &error);
    ASSERT_FALSE(path.empty()) << error;
    TempDir work;
    const OutputVerdict v = CheckOutput(path, AsItself(s), work.path());
    EXPECT_TRUE(v.ok()) << v.Text();
    const OutputFacts& f = v.facts;
    EXPECT_EQ(f.audioCodec.empty(), !s.audio);
    // A sound-only source ends here: there is no picture to compare, and the channel and track
    // counts below are not read for it.
    if (!s.video) {
        EXPECT_EQ(f.videoCodec, "");
        return;
    }
    EXPECT_EQ(f.width, s.width);
    EXPECT_EQ(f.height, s.height);
    EXPECT_EQ(f.rotation, s.rotation);
    // Cross-multiplying compares the two ratios without rounding and without reducing them first:
    // 16:15 against 32:30 gives 16 * 30 = 480 and 15 * 32 = 480.
    EXPECT_EQ(f.sarNum * s.sarDen, f.sarDen * s.sarNum) << f.sarNum << ":" << f.sarDen;
    if (s.interlaced) {
        // Real combing, and the fields in the order the file states.
        EXPECT_GT(f.combedFrames, f.progressiveFrames);
        EXPECT_EQ(f.topFieldFirst, s.name != "interlaced-dv");
    }
    // Selecting a:0 keeps the output to one number even when the source has two sound tracks.
    // Without a sound stream nothing is printed and atoi turns the empty text into 0, the value
    // expected for a silent source.
    const int channels =
        std::atoi(RunAndRead({"ffprobe", "-v", "error", "-select_streams", "a:0", "-show_entries",
                              "stream=channels", "-of", "csv=p=0", path})
                      .c_str());
    EXPECT_EQ(channels, s.audio ? s.channels : 0);
    const nlohmann::json streams =
        nlohmann::json::parse(RunAndRead({"ffprobe", "-v", "error", "-show_entries",
                                          "stream=codec_type", "-of", "json", path}))["streams"];
    auto count = [&](const std::string& type) {
        return std::count_if(streams.begin(), streams.end(),
                             [&](const nlohmann::json& j) { return j["codec_type"] == type; });
    };
    EXPECT_EQ(count("audio"), s.audioTracks);
    EXPECT_EQ(count("subtitle"), s.subtitleTracks);
}

std::string TestName(const ::testing::TestParamInfo<CorpusSource>& info) {
    std::string name;
    for (const char c : info.param.name) {
        // Google Test wants names of letters, digits and underscores, so interlaced-dv becomes
        // interlaced_dv. Names that differ only in punctuation would collide. The cast matters
        // because isalnum is undefined for a negative char.
        name += std::isalnum(static_cast<unsigned char>(c)) ? c : '_';
    }
    return name;
}

INSTANTIATE_TEST_SUITE_P(Corpus, CorpusSourceTest, ::testing::ValuesIn(CorpusSources()), TestName);

// Faulty outputs made from corpus sources, and the fault the checker must name.
struct FaultCase {
    // Label shown on failure. The value "truncated" also switches on the byte damage in the test
    // body, so renaming that row would leave its file intact.
    const char* what;
    const char* source;
    std::vector<std::string> options;  // FFmpeg output options that make the fault
    const char* extension;
    // Searched for as a substring of the checker's text, so rewording a message there means
    // changing it here too.
    const char* fault;  // a text the verdict holds
};

class CheckerFaultTest : public ::testing::TestWithParam<FaultCase> {};

TEST_P(CheckerFaultTest, NamesTheFault) {
    const FaultCase& c = GetParam();
    const CorpusSource& s = CorpusSourceNamed(c.source);
    std::string error;
    const std::string source = MakeCorpusFile(s, CorpusFolder(), &error);
    ASSERT_FALSE(source.empty()) << error;
    TempDir work;
    const std::string out = work / (std::string("out") + c.extension);
    std::vector<std::string> argv = {"ffmpeg", "-v", "error", "-y", "-i", source};
    argv.insert(argv.end(), c.options.begin(), c.options.end());
    argv.push_back(out);
    int code = 0;
    // Both the silence and the exit code are required, so that a failed FFmpeg run is not taken
    // for a fault the checker found.
    ASSERT_EQ(RunMerged(argv, &code), "");
    ASSERT_EQ(code, 0);
    if (std::string(c.what) == "truncated") {
        // Overwrites 4096 bytes from the midpoint and keeps the length: of 100000 bytes, the first
        // 50000 stay, filler follows, and the rest resumes at 54096. A file under 8191 bytes would
        // make the second substr throw.
        const std::string bytes = ReadFile(out);
        WriteFile(out, bytes.substr(0, bytes.size() / 2) + std::string(4096, '\x5a') +
                           bytes.substr(bytes.size() / 2 + 4096));
    }
    // The source's shape, length and sound still apply, but the size limit and pixel format are
    // the same for every row. Without the override a 10-bit source would be expected to keep its
    // own format, and that row would find nothing.
    OutputExpectation e = AsItself(s);
    e.maxWidth = 320;
    e.maxHeight = 240;
    e.pixelFormats = {"yuv420p"};
    const OutputVerdict v = CheckOutput(out, e, work.path());
    // Other faults may be reported beside the expected one; the row only needs its own text to be
    // there.
    EXPECT_NE(v.Text().find(c.fault), std::string::npos) << c.what << ":\n" << v.Text();
}

// clang-format off
const FaultCase kFaults[] = {
    {"squashed", "easy", {"-vf", "scale=320:180,setsar=1", "-c:v", "libx264", "-c:a", "copy"}, ".mp4", "displayed shape"},
    {"anamorphic stretched", "anamorphic-pal-16x9", {"-vf", "scale=320:240,setsar=1", "-c:v", "libx264", "-c:a", "aac"}, ".mp4", "displayed shape"},
    {"turned without a flag", "easy", {"-vf", "transpose=clock,scale=240:320", "-c:v", "libx264", "-c:a", "copy"}, ".mp4", "the corner block shows top right"},
    {"mirrored", "easy", {"-vf", "hflip", "-c:v", "libx264", "-c:a", "copy"}, ".mp4", "the corner block shows top right"},
    {"upside down", "easy", {"-vf", "vflip", "-c:v", "libx264", "-c:a", "copy"}, ".mp4", "the corner block shows bottom left"},
    {"turn flag lost", "rotated-90", {"-metadata:s:v:0", "rotate=0", "-c", "copy"}, ".mp4", "not upright"},
    {"too big", "hd-1080p", {"-vf", "scale=480:270", "-c:v", "libx264", "-c:a", "copy"}, ".mp4", "is larger than 320x240"},
    {"combed", "interlaced-mpeg2", {"-vf", "setfield=prog", "-c:v", "libx264", "-c:a", "aac"}, ".mp4", "interlacing left"},
    {"10-bit left", "h264-high10", {"-c:v", "libx264", "-pix_fmt", "yuv420p10le", "-c:a", "copy"}, ".mkv", "pixel format yuv420p10le"},
    {"sound cut short", "easy", {"-c:v", "copy", "-af", "atrim=0:1", "-c:a", "aac"}, ".mp4", "sound lasts"},
    {"picture cut short", "easy", {"-vf", "trim=0:1", "-c:v", "libx264", "-c:a", "copy"}, ".mp4", "video lasts"},
    {"truncated", "easy", {"-c", "copy", "-f", "mpegts"}, ".ts", "decoding reports errors"},
    {"no sound", "easy", {"-an", "-c:v", "copy"}, ".mp4", "no sound"},
};
// clang-format on

void PrintTo(const FaultCase& c, std::ostream* os) {
    *os << c.what;
}

INSTANTIATE_TEST_SUITE_P(Faults, CheckerFaultTest, ::testing::ValuesIn(kFaults));

TEST(CheckerDiscTest, ReadsTheDiscsTheToolsMake) {
    TempDir work;
    const CorpusSource& s = CorpusSourceNamed("anamorphic-pal-4x3");
    std::string error;
    const std::string source = MakeCorpusFile(s, CorpusFolder(), &error);
    ASSERT_FALSE(source.empty()) << error;
    struct {
        const char* target;
        OutputExpectation::Disc disc;
        int tv;
        std::vector<std::pair<int, int>> sizes;
    } cases[] = {
        {"pal-dvd", OutputExpectation::Disc::Dvd, 1, {{720, 576}, {704, 576}, {352, 576}}},
        {"ntsc-svcd", OutputExpectation::Disc::Svcd, 0, {{480, 480}}},
        {"pal-vcd", OutputExpectation::Disc::Vcd, 1, {{352, 288}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.target);
        const std::string out = work / (std::string(c.target) + ".mpg");
        int code = 0;
        // FFmpeg's targets stretch to the standard's size and flag the source's shape.
        ASSERT_EQ(RunMerged({"ffmpeg", "-v", "error", "-y", "-i", source, "-target", c.target,
                             "-aspect", "4:3", out},
                            &code),
                  "");
        OutputExpectation e;
        e.disc = c.disc;
        e.tvType = c.tv;
        e.frameSizes = c.sizes;
        e.seconds = s.seconds;
        e.aspectFlag = 4.0 / 3;
        e.displayAspect = 4.0 / 3;
        e.progressive = false;
        const OutputVerdict v = CheckOutput(out, e, work.path());
        EXPECT_TRUE(v.ok()) << v.Text();
        // The wrong TV type is read off the disc.
        e.tvType = 1 - c.tv;
        // 1 - tv swaps the two TV types, 0 and 1. Only the DVD is required to fail with the wrong
        // one.
        if (c.disc == OutputExpectation::Disc::Dvd) {
            EXPECT_FALSE(CheckOutput(out, e, work.path()).ok());
        }
    }
}

}  // namespace
