// The picture plan played through a model of FFmpeg's scale, pad and setsar: whatever the source
// (pixel aspect, turn, odd size, fields, depth), the frame stays within the chosen size and the
// visible picture keeps the source's displayed shape.
#include "PicturePlan.h"
#include "SoundPlan.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "EngineArguments.h"
#include "EngineRequest.h"

namespace {

// What FFmpeg's filters make of a picture: the frame, the visible area inside it, the pixels.
struct Shown {
    // The frame includes any bars, the visible area does not. sar is the width of one pixel over
    // its height and holds for both.
    double frameWidth = 0, frameHeight = 0, visibleWidth = 0, visibleHeight = 0, sar = 1;
    // The visible picture's width over height as displayed: 720x576 with pixels of 64:45 gives 720
    // x 1.422 / 576 = 1.778, which is 16:9.
    double Shape() const { return visibleWidth * sar / visibleHeight; }
};

// One entry of the chain may hold several filters joined by commas, so the entries are split here
// to let Play match them one at a time, in the order they run.
std::vector<std::string> Filters(const std::vector<std::string>& chain) {
    std::vector<std::string> out;
    for (const std::string& f : chain) {
        std::size_t start = 0;
        while (true) {
            // On the last filter comma is npos. npos less start still exceeds what is left of the
            // string, so substr returns the whole rest.
            const std::size_t comma = f.find(',', start);
            // Commas inside expressions are escaped; the plan's numbers have none.
            out.push_back(f.substr(start, comma - start));
            if (comma == std::string::npos) {
                break;
            }
            start = comma + 1;
        }
    }
    return out;
}

// Follows the frame through the filters in order and applies -aspect last. Filters it does not
// recognise, such as yadif, leave the state as it was, so one that changes the geometry needs its
// own branch here.
Shown Play(const MediaFacts& source, const EngineRequest& r) {
    const bool turned = source.rotation % 180 != 0;
    Shown s;
    s.frameWidth = s.visibleWidth = source.DisplayWidth();
    s.frameHeight = s.visibleHeight = source.DisplayHeight();
    const double sar = static_cast<double>(source.sarNum) / source.sarDen;
    // A quarter turn swaps the sides of each pixel too, so 64:45 becomes 45:64. A half turn leaves
    // them alone.
    s.sar = turned ? 1 / sar : sar;
    for (const std::string& f : Filters(r.videoFilters)) {
        double a = 0, b = 0;
        long n = 0, d = 0;
        if (std::sscanf(f.c_str(), "scale=%lf:%lf", &a, &b) == 2) {
            // Scaling changes the pixel grid but not the displayed shape, so the pixels take up
            // the difference: 1280x720 to 720x480 gives (1280/720) x (480/720) = 1.185, and 720 x
            // 1.185 / 480 is still 16:9. This line and the two below need the old frame size, so
            // the frame is updated after them.
            s.sar *= (s.frameWidth / a) * (b / s.frameHeight);
            s.visibleWidth *= a / s.frameWidth;
            s.visibleHeight *= b / s.frameHeight;
            s.frameWidth = a;
            s.frameHeight = b;
        } else if (std::sscanf(f.c_str(), "pad=%lf:%lf", &a, &b) == 2) {
            // FFmpeg's pad cannot make a frame smaller. Only the frame grows here; the visible
            // area keeps its size, which is how bars come about in this model.
            EXPECT_GE(a, s.frameWidth) << f;
            EXPECT_GE(b, s.frameHeight) << f;
            s.frameWidth = a;
            s.frameHeight = b;
        } else if (std::sscanf(f.c_str(), "setsar=%ld/%ld", &n, &d) == 2) {
            // Sets the pixel shape outright without touching the picture, so a wrong value here
            // distorts Shape. "setsar=1" has no slash and matches one number only, so it falls
            // through to the next branch.
            s.sar = static_cast<double>(n) / d;
        } else if (f == "setsar=1") {
            s.sar = 1;
        }
    }
    const auto it =
        std::find(r.ffmpegOutputOptions.begin(), r.ffmpegOutputOptions.end(), "-aspect");
    // Looked up after the loop because the flag overrides whatever pixel shape the filters left. A
    // flag without a value after it is passed over.
    if (it != r.ffmpegOutputOptions.end() && it + 1 != r.ffmpegOutputOptions.end()) {
        // The flag decides the frame's displayed shape, so the pixels' too.
        const std::string& v = *(it + 1);
        const std::size_t colon = v.find(':');
        // The flag may be a ratio or a plain number. atof stops at the colon, so "16:9" is read as
        // 16 and then divided by 9.
        const double flag = colon == std::string::npos
                                ? std::atof(v.c_str())
                                : std::atof(v.c_str()) / std::atof(v.c_str() + colon + 1);
        // Displayed shape is width x sar / height, solved here for sar: 16:9 on 720x480 gives
        // 1.778 x 480 / 720 = 1.185. The whole frame is used, bars included, since the flag
        // describes the frame and not the visible area.
        s.sar = flag * s.frameHeight / s.frameWidth;
    }
    return s;
}

// Returns the value after the first match, and "" both when the option is absent and when it comes
// last. Tests that expect "" rely on this to show that nothing was added.
std::string Option(const EngineRequest& r, const std::string& name) {
    const auto& o = r.ffmpegOutputOptions;
    const auto it = std::find(o.begin(), o.end(), name);
    return it != o.end() && it + 1 != o.end() ? *(it + 1) : "";
}

// The defaults describe an upright, progressive, 8-bit 4:2:0 source with square pixels and sound,
// so a test names only what departs from that.
MediaFacts Source(int width, int height, int sarNum = 1, int sarDen = 1, int rotation = 0) {
    MediaFacts f;
    f.hasVideo = f.hasAudio = true;
    f.width = width;
    f.height = height;
    f.sarNum = sarNum;
    f.sarDen = sarDen;
    f.rotation = rotation;
    f.pixelFormat = "yuv420p";
    f.fieldOrder = "progressive";
    return f;
}

// Builds the request through the real argument parser, so the plans work on what a command line
// would give them. Options are split at single blanks with no quoting: a value cannot contain a
// blank, and two in a row would make an empty argument. A refused line fails the test but still
// returns the request.
EngineRequest Parse(const std::string& options) {
    std::vector<std::string> args = {"in.mkv"};
    std::size_t start = 0;
    while (start < options.size()) {
        const std::size_t blank = options.find(' ', start);
        args.push_back(options.substr(start, blank - start));
        start = blank == std::string::npos ? options.size() : blank + 1;
    }
    args.insert(args.end(), {"-o", "out.avi"});
    EngineRequest r;
    std::string error;
    EXPECT_TRUE(ParseEngineArguments(args, &r, &error)) << error;
    return r;
}

// The frame is given in stored pixels and the shape as displayed, so the two may differ: a 720x480
// disc frame can show a 16:9 picture.
struct Case {
    const char* what;
    MediaFacts source;
    const char* options;
    int frameWidth, frameHeight;  // the frame the output must have
    double shape;                 // the visible picture's displayed shape
};

// clang-format off
const Case kCases[] = {
    // Square pixels: the window's letterbox figures (a 1280x720 source in 720x480 is 405 lines).
    {"wide in a square box", Source(1280, 720), "-ovc lavc -vf scale=720:-3,expand=720:480", 720, 480, 16.0 / 9},
    {"narrow in a square box", Source(640, 480), "-ovc lavc -vf scale=-3:360,expand=640:360", 640, 360, 4.0 / 3},
    // Disc frames are not square: the flag gives their pixels' shape.
    {"16:9 source on a 16:9 DVD", Source(1280, 720), "-ovc lavc -lavcopts vcodec=mpeg2video:aspect=16/9 -vf scale=720:-3,expand=720:480 -of mpeg -mpegopts format=dvd", 720, 480, 16.0 / 9},
    {"anamorphic PAL 16:9 on a 4:3 DVD", Source(720, 576, 64, 45), "-ovc lavc -lavcopts vcodec=mpeg2video:aspect=4/3 -vf scale=720:-3,expand=720:480 -of mpeg -mpegopts format=dvd", 720, 480, 16.0 / 9},
    {"anamorphic PAL 16:9 on a PAL DVD", Source(720, 576, 64, 45), "-ovc lavc -lavcopts vcodec=mpeg2video:aspect=4/3 -vf scale=720:-3,expand=720:480,scale=720:576 -of mpeg -mpegopts format=dvd", 720, 576, 16.0 / 9},
    {"4:3 on an SVCD", Source(640, 480), "-ovc lavc -lavcopts vcodec=mpeg2video:aspect=4/3 -vf scale=480:-3,expand=480:480 -of mpeg -mpegopts format=xsvcd", 480, 480, 4.0 / 3},
    {"NTSC 4:3 rip on a VCD", Source(720, 480, 8, 9), "-ovc lavc -lavcopts vcodec=mpeg1video:aspect=4/3 -vf scale=352:-3,expand=352:240 -of mpeg -mpegopts format=xvcd", 352, 240, 4.0 / 3},
    // Turned phone clips: upright, inside the box, never taller than it.
    {"turned clip in a device box", Source(1280, 720, 1, 1, 90), "-ovc x264 -vf scale=320:-3,expand=320:240", 320, 240, 9.0 / 16},
    {"turned clip on a DVD", Source(1920, 1080, 1, 1, 270), "-ovc lavc -lavcopts vcodec=mpeg2video:aspect=4/3 -vf scale=720:-3,expand=720:480 -of mpeg -mpegopts format=dvd", 720, 480, 9.0 / 16},
    {"turned clip at its size", Source(1280, 720, 1, 1, 90), "-ovc x264 -vf scale=720:1280", 720, 1280, 9.0 / 16},
    // A box smaller than the picture fits it rather than padding around it.
    {"expand alone", Source(1280, 720), "-ovc lavc -vf expand=320:240", 320, 240, 16.0 / 9},
    {"expand around a smaller picture", Source(320, 180), "-ovc lavc -vf expand=320:240", 320, 240, 16.0 / 9},
    // Odd sizes round down to what the encoder takes, keeping the shape.
    {"odd source size, H.264", Source(853, 479), "-ovc x264 -vf scale=853:479", 852, 478, 853.0 / 479},
    {"odd source size, RealVideo 2", Source(853, 479), "-ovc lavc -lavcopts vcodec=rv20 -vf scale=853:479", 852, 476, 853.0 / 479},
    {"odd source size, RealVideo 1", Source(853, 479), "-ovc lavc -lavcopts vcodec=rv10 -vf scale=853:479", 848, 464, 853.0 / 479},
    {"odd size without a scale", Source(853, 479), "-ovc x264", 852, 478, 853.0 / 479},
    {"derived height from an odd source", Source(853, 479), "-ovc x264 -vf scale=640:-2", 640, 358, 853.0 / 479},
    {"display size of an anamorphic source", Source(720, 576, 64, 45), "-ovc x264 -vf scale=0:0", 1024, 576, 16.0 / 9},
    // Formats that store no pixel aspect (or few) get square pixels, never a larger frame.
    {"anamorphic 16:9 in Flash Video", Source(720, 576, 64, 45), "-ovc lavc -lavcopts vcodec=flv -vf scale=720:576", 720, 406, 16.0 / 9},
    {"anamorphic 4:3 in RealVideo", Source(720, 480, 8, 9), "-ovc lavc -lavcopts vcodec=rv20 -vf scale=720:480", 640, 480, 4.0 / 3},
    {"anamorphic 4:3 in MPEG-1", Source(720, 576, 16, 15), "-ovc lavc -lavcopts vcodec=mpeg1video -vf scale=720:576", 720, 540, 4.0 / 3},
};
// clang-format on

void PrintTo(const Case& c, std::ostream* os) {
    *os << c.what;
}

// PrintTo above gives failures the case's description, as a Case cannot be streamed by itself.
class PicturePlanTest : public ::testing::TestWithParam<Case> {};

// Each case runs in the order a real run would: parse, plan, then play the planned filters and
// flag. Only the result is checked, so the plan may choose other filters as long as the frame and
// the shape come out the same.
TEST_P(PicturePlanTest, FrameWithinTheChosenSizeAndTheSourcesShape) {
    const Case& c = GetParam();
    EngineRequest r = Parse(c.options);
    PlanPicture(c.source, &r);
    const Shown s = Play(c.source, r);
    EXPECT_EQ(s.frameWidth, c.frameWidth) << ::testing::PrintToString(r.videoFilters);
    EXPECT_EQ(s.frameHeight, c.frameHeight) << ::testing::PrintToString(r.videoFilters);
    // The 2% leaves room for sizes rounded to whole blocks: 852x478 is 1.782 against 1.781. It
    // does not excuse all rounding: a filled 848x464 frame with square pixels is 1.828, or 2.6%
    // off, so there pixel shape or bars must make up the rest.
    EXPECT_NEAR(s.Shape() / c.shape, 1, 0.02) << ::testing::PrintToString(r.videoFilters);
    EXPECT_LE(s.visibleWidth, s.frameWidth);
    EXPECT_LE(s.visibleHeight, s.frameHeight);
    EXPECT_EQ(Option(r, "-pix_fmt"), "yuv420p");  // 8-bit 4:2:0 whatever the source
}

INSTANTIATE_TEST_SUITE_P(Sources, PicturePlanTest, ::testing::ValuesIn(kCases));

// The flag follows the source's displayed shape and not its stored size: 720x576 is 1024x576 with
// pixels of 64:45 but 768x576 with 16:15. The turned clip is 9:16, or 0.56, which is nearer to
// 1.33 than to 1.78.
TEST(PicturePlan, DiscsWithoutAFlagGetTheNearerStandardOne) {
    const struct {
        MediaFacts source;
        const char* format;
        const char* flag;
    } cases[] = {
        {Source(1280, 720), "dvd", "16:9"},
        {Source(720, 576, 64, 45), "xsvcd", "16:9"},
        {Source(640, 480), "dvd", "4:3"},
        {Source(720, 576, 16, 15), "dvd", "4:3"},
        {Source(1280, 720), "xvcd", "4:3"},  // a Video CD is 4:3
        {Source(1280, 720, 1, 1, 90), "dvd", "4:3"},
    };
    for (const auto& c : cases) {
        EngineRequest r = Parse(std::string("-ovc lavc -lavcopts vcodec=mpeg2video -vf "
                                            "scale=720:480 -of mpeg -mpegopts format=") +
                                c.format);
        PlanPicture(c.source, &r);
        EXPECT_EQ(Option(r, "-aspect"), c.flag) << c.format;
    }
    // A flag the choice gave stays, and a file format other than a disc's gets none.
    EngineRequest chosen =
        Parse("-ovc lavc -lavcopts vcodec=mpeg2video:aspect=4/3 -of mpeg -mpegopts format=dvd");
    // The source is 16:9, so a flag worked out from it would show up as a change. The 4/3 of the
    // sub-option reaches FFmpeg as 4:3.
    PlanPicture(Source(1280, 720), &chosen);
    EXPECT_EQ(Option(chosen, "-aspect"), "4:3");
    EngineRequest file = Parse("-ovc lavc -vf scale=640:480");
    PlanPicture(Source(1280, 720), &file);
    EXPECT_EQ(Option(file, "-aspect"), "");
}

TEST(PicturePlan, InterlacedSourcesAreDeinterlacedOnce) {
    MediaFacts interlaced = Source(720, 576, 16, 15);
    // The four field orders FFmpeg's probe reports for interlaced video. Its fifth value,
    // progressive, is tested after the loop.
    for (const char* order : {"tt", "bb", "tb", "bt"}) {
        interlaced.fieldOrder = order;
        EngineRequest r = Parse("-ovc x264 -vf scale=320:240");
        PlanPicture(interlaced, &r);
        // Stops the test here on an empty list, as front() on one is undefined.
        ASSERT_FALSE(r.videoFilters.empty());
        EXPECT_EQ(r.videoFilters.front(), "yadif") << order;  // before any scale mixes the fields
        // A yadif the request already has must not be doubled, since the second would run on
        // frames that are already whole.
        EngineRequest own = Parse("-ovc x264 -vf yadif,scale=320:240");
        PlanPicture(interlaced, &own);
        EXPECT_EQ(std::count_if(own.videoFilters.begin(), own.videoFilters.end(),
                                [](const std::string& f) { return f.starts_with("yadif"); }),
                  1);
    }
    // The list is compared whole: with square pixels and even sizes, nothing is added around the
    // scale.
    EngineRequest progressive = Parse("-ovc x264 -vf scale=320:240");
    PlanPicture(Source(720, 576), &progressive);
    EXPECT_EQ(progressive.videoFilters, std::vector<std::string>{"scale=320:240"});
}

TEST(PicturePlan, CopiesAndUnknownSourcesAreLeftAlone) {
    EngineRequest copy = Parse("-ovc copy -oac copy");
    const EngineRequest before = copy;
    // Odd sizes and a turn would both change an encoded picture, but copied video cannot pass
    // through filters.
    PlanPicture(Source(853, 479, 1, 1, 90), &copy);
    EXPECT_EQ(copy.videoFilters, before.videoFilters);
    EXPECT_EQ(copy.ffmpegOutputOptions, before.ffmpegOutputOptions);
    EngineRequest unknown = Parse("-ovc lavc -vf scale=640:-3,expand=640:480");
    const EngineRequest asParsed = unknown;
    // Empty facts give no size to work from, so the scale and expand stay as parsed. Only the
    // filters are compared here, not the output options.
    PlanPicture(MediaFacts{}, &unknown);
    EXPECT_EQ(unknown.videoFilters, asParsed.videoFilters);
}

TEST(PicturePlan, RealMediaFramesStayWithinThePacketLimit) {
    EngineRequest r = Parse("-ovc lavc -lavcopts vcodec=rv20 -of lavf -lavfopts format=rm");
    PlanPicture(Source(1920, 1080), &r);
    EXPECT_EQ(Option(r, "-bufsize"), "480k");  // 60 kB: a frame, and its packet, below 64 kB
    // This request differs in both codec and file format, so it does not tell which of the two
    // brings the limit.
    EngineRequest other = Parse("-ovc lavc -lavcopts vcodec=mpeg4");
    PlanPicture(Source(1920, 1080), &other);
    EXPECT_EQ(Option(other, "-bufsize"), "");
}

// The count must be exactly one even when the request resamples by itself, as with resample=44100.
// Copied sound gets none because it cannot be filtered, and neither does a file that is not for a
// disc.
TEST(SoundPlan, DiscSoundIsMadeContinuousOnce) {
    const struct {
        const char* options;
        bool resampled;
    } cases[] = {
        {"-ovc lavc -oac lavc -af volume=3 -of mpeg -mpegopts format=dvd", true},
        {"-ovc lavc -oac lavc -of mpeg -mpegopts format=xsvcd", true},
        {"-ovc lavc -oac lavc -of mpeg -mpegopts format=xvcd", true},
        {"-ovc lavc -oac lavc -af resample=44100 -of mpeg -mpegopts format=dvd", true},
        {"-ovc lavc -oac copy -of mpeg -mpegopts format=dvd", false},
        {"-ovc lavc -oac lavc -af volume=3", false},
    };
    for (const auto& c : cases) {
        EngineRequest r = Parse(c.options);
        PlanSound(Source(320, 240), &r);
        EXPECT_EQ(std::count_if(r.audioFilters.begin(), r.audioFilters.end(),
                                [](const std::string& f) { return f.starts_with("aresample"); }),
                  c.resampled ? 1 : 0)
            << c.options;
    }
    // The same disc request gets no filter at all when the source has no sound to run through it.
    MediaFacts silent = Source(320, 240);
    silent.hasAudio = false;
    EngineRequest r = Parse("-ovc lavc -oac lavc -of mpeg -mpegopts format=dvd");
    PlanSound(silent, &r);
    EXPECT_TRUE(r.audioFilters.empty());
}

}  // namespace
