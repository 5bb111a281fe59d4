/*
 * Pins down the encoder command text built from a source item, a profile and the chosen settings.
 * The fixture holds one valid set of inputs; a test changes some fields and calls Build, which
 * hands them over and returns the text. That text runs in a fixed order: block name, input path,
 * trim range, the profile's template with its placeholders filled, audio and subtitle options,
 * output path. Where the quoting of names matters, SplitArgumentText takes the result apart again.
 * OutputFormatOption is tested directly, without the fixture.
 */
#include "engine/CommandLine.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

#include "engine/ArgumentText.h"
#include "support/FakePrompter.h"
#include "support/TempDir.h"

namespace {

using Args = std::vector<std::string>;

// The lists run in parallel: one quality index picks from video_quality, video_bitrate and
// video_qscale, so index 1 means Normal, 1200 and 4. An entry added to one list needs a partner at
// the same place in the others.
ProfileRecord AviProfile() {
    ProfileRecord p;
    p.profile_shortname = "generic-avi";
    p.file_extname = ".avi";
    p.video_codec = {"MPEG4", "XVID"};
    p.video_quality = {"High", "Normal", "Low"};
    p.video_bitrate = {1800, 1200, 768};
    p.video_qscale = {2, 4, 6};
    p.video_size = {"Source", "Custom", "320x240", "640x480", "720x480", "1280x720"};
    // Width and height 0 stand for the source size and 1 for the custom size, matching the first
    // two names in video_size.
    p.video_width = {0, 1, 320, 640, 720, 1280};
    p.video_height = {0, 1, 240, 480, 480, 720};
    p.video_frame = {"Source", "23.976", "25", "29.97"};
    p.video_aspect = {"Auto", "4:3", "16:9"};
    p.audio_codec = {"MP3"};
    p.audio_quality = {"128 kbps", "192 kbps", "96 kbps"};
    p.audio_bitrate = {128, 192, 96};
    p.audio_sample = {"44100 Hz", "48000 Hz", "22050 Hz"};
    // No blank stands before the frame placeholder because its replacement brings one:
    // -ofps__video_frame__ becomes -ofps 25.000000.
    p.command1 =
        "-ovc lavc -lavcopts vcodec=__video_codec__:vbitrate=__video_bitrate__:aspect=__video_"
        "aspect__ -ffourcc DX50 -vf scale=__video_size__,harddup -ofps__video_frame__ -oac "
        "mp3lame -lameopts cbr:br=__audio_bitrate__ -srate __audio_sample__ -channels 2 -af "
        "volume=__volume__ __output_format__";
    p.command2 = "second";
    return p;
}

class CommandLineTest : public ::testing::Test {
protected:
    // Declared ahead of scriptFolder, whose initializer calls tmp.path(); members are initialized
    // in declaration order.
    TempDir tmp;
    SourceItem item;
    ProfileRecord profile = AviProfile();
    ProfileChoice choice;
    int32_t volume = 8;
    // With engine 1 the input path goes straight into the text and no decoder script is written,
    // so tests that leave this alone do not depend on scriptFolder.
    int32_t decodeEngine = 1;
    bool joiner = false;
    std::string block = "blk";
    int32_t firstWidth = 0, firstHeight = 0;
    std::string output = "/out/clip.avi";
    std::string extension = ".avi";
    std::string windowsFolder = "/data";
    std::string scriptFolder = tmp.path();
    FakePrompter prompter;

    // The end time equals the duration, so no trim options appear as long as the start stays at 0.
    void SetUp() override {
        item.path = "/videos/clip.avi";
        item.duration = 100;
        item.endTime = 100;
        item.width = 1280;
        item.height = 720;
        item.frameRate = 25;
    }

    std::string Build() {
        // Made anew on each call, so a test can still change scriptFolder before it calls Build.
        const DecoderScript script(scriptFolder, "http://shop.example/buy?id=12345");
        const EngineArgumentsInput in{.item = item,
                                      .profile = profile,
                                      .choice = choice,
                                      .volume = volume,
                                      .decodeEngine = decodeEngine,
                                      .isJoinerEdition = joiner,
                                      .blockName = block,
                                      .firstCheckedWidth = firstWidth,
                                      .firstCheckedHeight = firstHeight,
                                      .outputName = output,
                                      .outputExtension = extension,
                                      .windowsFolder = windowsFolder};
        return BuildEngineArguments(in, script, prompter, "Converter");
    }

    // The whole text for a template without placeholders of the fixed pieces.
    static std::string Around(const std::string& options) {
        return " -sfm blk \"/videos/clip.avi\" " + options + " -o \"/out/clip.avi\"";
    }
};

TEST_F(CommandLineTest, FullTextForAnAviProfile) {
    // Quality index 1 gives bitrate 1200, size index 4 gives 720x480, frame index 3 gives 29.97
    // and aspect index 2 gives 16:9. The last two are written as the fractions 30000/1001 and
    // 16/9.
    choice.video_quality = 1;
    choice.video_size = 4;
    choice.video_frame = 3;
    choice.video_aspect = 2;
    item.startTime = 10;
    item.endTime = 70;
    item.audioChoice = 1;
    item.subtitleChoice = 0;
    block = "conv_block";
    output = "/home/user/Videos/clip.avi";
    EXPECT_EQ(Build(),
              " -sfm conv_block \"/videos/clip.avi\" -ss 10 -endpos 60 -ovc lavc -lavcopts "
              "vcodec=mpeg4:vbitrate=1200:aspect=16/9 -ffourcc DX50 -vf "
              "scale=720:-3,expand=720:480,harddup -ofps 30000/1001 -oac mp3lame -lameopts "
              "cbr:br=128 -srate 44100 -channels 2 -af volume=0   -idx -aid 1 -sid 0 -subcp "
              "CP1252 -font \"/data/fonts/arial.ttf\" -subpos 92 -subwidth 100 "
              "-subfont-text-scale 4 -o \"/home/user/Videos/clip.avi\"");
    EXPECT_TRUE(prompter.shown.empty());
}

TEST_F(CommandLineTest, SubtitleFileAndTrackBothApply) {
    const std::string subtitles = tmp / "clip.srt";
    // The file has to exist on disk, because a missing one is left out of the text, as the end of
    // this test shows.
    WriteFile(subtitles, "1\n00:00:01,000 --> 00:00:02,000\nhi\n");
    profile.command1 = "x";
    item.subtitleFile = subtitles;
    item.subtitleChoice = 2;
    item.subtitleCodePage = "CP1251";
    item.subtitleFont = "cyrillic.ttf";
    item.subtitleTextSize = 5;
    // The style options are expected twice, once behind -sid and once behind -sub, so each
    // subtitle source carries the full set.
    const std::string style =
        " -subcp CP1251 -font \"/data/fonts/cyrillic.ttf\" -subpos 100 -subwidth 100 "
        "-subfont-text-scale 5";
    EXPECT_EQ(Build(), " -sfm blk \"/videos/clip.avi\" x -sid 2" + style + " -sub \"" + subtitles +
                           "\"" + style + " -o \"/out/clip.avi\"");

    // -1 selects no track. Together with a missing file that leaves no subtitle options at all,
    // style included.
    item.subtitleChoice = -1;
    item.subtitleFile = tmp / "missing.srt";
    EXPECT_EQ(Build(), Around("x"));
}

// -endpos takes a length, not an end time: 10 to 70 gives -ss 10 -endpos 60. Both options appear
// as soon as either end is moved, even with a start of 0, and neither appears for the full range.
TEST_F(CommandLineTest, TrimRangeGivesStartAndLength) {
    profile.command1 = "x";
    const struct {
        int32_t start, end;
        uint32_t duration;
        const char* expected;
    } cases[] = {
        {10, 70, 100, " -sfm blk \"/videos/clip.avi\" -ss 10 -endpos 60 x -o \"/out/clip.avi\""},
        {0, 100, 100, " -sfm blk \"/videos/clip.avi\" x -o \"/out/clip.avi\""},
        {0, 50, 100, " -sfm blk \"/videos/clip.avi\" -ss 0 -endpos 50 x -o \"/out/clip.avi\""},
        {30, 100, 100, " -sfm blk \"/videos/clip.avi\" -ss 30 -endpos 70 x -o \"/out/clip.avi\""},
    };
    for (const auto& c : cases) {
        item.startTime = c.start;
        item.endTime = c.end;
        item.duration = c.duration;
        EXPECT_EQ(Build(), c.expected) << c.start << "-" << c.end;
    }
}

// The avi profile picks its template by codec index and the two disc profiles by TV type. The
// first four rows set the two indexes to opposite values, so reading the wrong one gives the wrong
// template. The mp4 profile stays with command1 although both indexes are 1.
TEST_F(CommandLineTest, TemplateChoiceFollowsCodecOrTvType) {
    profile.command1 = "one";
    profile.command2 = "two";
    profile.video_codec = {"a", "b"};
    profile.video_tvtype = {"NTSC", "PAL"};
    const struct {
        const char* shortname;
        int codec, tvtype;
        const char* expected;
    } cases[] = {
        {"generic-avi", 0, 1, "one"}, {"generic-avi", 1, 0, "two"}, {"disc-dvd", 1, 0, "one"},
        {"disc-vcdimg", 0, 1, "two"}, {"generic-mp4", 1, 1, "one"},
    };
    for (const auto& c : cases) {
        profile.profile_shortname = c.shortname;
        choice.video_codec = c.codec;
        choice.video_tvtype = c.tvtype;
        EXPECT_EQ(Build(), Around(c.expected)) << c.shortname;
    }
}

// The comparison with wmv8 comes before the lowercasing, so WMV8 ends up as wmv8 and not as wmv2.
// An index past the four entries gives empty text.
TEST_F(CommandLineTest, VideoCodecOnlyExactLowercaseWmv8BecomesWmv2) {
    // Under the generic-avi name codec index 1 would switch to command2, and the template under
    // test would not be used.
    profile.profile_shortname = "generic-wmv";
    profile.video_codec = {"wmv8", "WMV8", "MPEG4", "Wmv8"};
    profile.command1 = "vcodec=__video_codec__,__video_codec__";
    const struct {
        int index;
        const char* expected;
    } cases[] = {
        {0, "vcodec=wmv2,wmv2"}, {1, "vcodec=wmv8,wmv8"}, {2, "vcodec=mpeg4,mpeg4"},
        {3, "vcodec=wmv8,wmv8"}, {4, "vcodec=,"},         {99, "vcodec=,"},
    };
    for (const auto& c : cases) {
        choice.video_codec = c.index;
        EXPECT_EQ(Build(), Around(c.expected)) << c.index;
    }
    // Lowercasing must work on a copy, because the profile is reused for later builds.
    EXPECT_EQ(profile.video_codec[1], "WMV8");
}

// One quality index drives both bitrate and qscale: index 2 gives 768 and 6. The sample rate is
// the first five characters of its entry, so 8000 Hz keeps a trailing blank. Indexes that are
// negative or past the end give 0 for numbers and nothing for text.
TEST_F(CommandLineTest, NumbersCodecAndSampleFromTheChosenEntries) {
    profile.audio_codec = {"MP3", "AC3"};
    profile.audio_sample = {"44100 Hz", "8000 Hz"};
    profile.command1 =
        "vb=__video_bitrate__ ab=__audio_bitrate__ q=__vqscale__ ac=__audio_codec__ "
        "sr=__audio_sample__";
    const struct {
        int quality, audioQuality, audioCodec, sample;
        const char* expected;
    } cases[] = {
        {0, 0, 0, 0, "vb=1800 ab=128 q=2 ac=mp3 sr=44100"},
        {2, 1, 1, 1, "vb=768 ab=192 q=6 ac=ac3 sr=8000 "},
        {40, 40, 40, 40, "vb=0 ab=0 q=0 ac= sr="},
        {-1, -1, -1, -1, "vb=0 ab=0 q=0 ac= sr="},
    };
    for (const auto& c : cases) {
        choice.video_quality = c.quality;
        choice.audio_quality = c.audioQuality;
        choice.audio_codec = c.audioCodec;
        choice.audio_sample = c.sample;
        EXPECT_EQ(Build(), Around(c.expected)) << c.expected;
    }
}

// A setting of 12 gives 2 * 12 - 16 = 8, and 0 gives -16 with its sign directly behind the equals
// sign. Both placeholders in the template are filled.
TEST_F(CommandLineTest, VolumeIsTwiceTheSettingLessSixteen) {
    profile.command1 = "volume=__volume__:__volume__";
    const struct {
        int32_t volume;
        const char* expected;
    } cases[] = {{8, "volume=0:0"}, {0, "volume=-16:-16"}, {12, "volume=8:8"}};
    for (const auto& c : cases) {
        volume = c.volume;
        EXPECT_EQ(Build(), Around(c.expected)) << c.volume;
    }
}

// The entry is searched for 4:3 before 16:9, so a name holding both gives 4/3. When neither is
// found, or the index is past the list, the whole :aspect= option goes, colon included, but a
// placeholder standing outside that option stays as it is.
TEST_F(CommandLineTest, AspectTextOrRemovedOption) {
    profile.video_aspect = {"Auto", "4:3", "16:9 (Wide)", "Wide 16:9 and 4:3", "2.35:1"};
    profile.command1 = "vcodec=x:aspect=__video_aspect__:v=1 a=__video_aspect__";
    const struct {
        int index;
        const char* expected;
    } cases[] = {
        {1, "vcodec=x:aspect=4/3:v=1 a=4/3"},   {2, "vcodec=x:aspect=16/9:v=1 a=16/9"},
        {3, "vcodec=x:aspect=4/3:v=1 a=4/3"},   {0, "vcodec=x:v=1 a=__video_aspect__"},
        {4, "vcodec=x:v=1 a=__video_aspect__"}, {9, "vcodec=x:v=1 a=__video_aspect__"},
    };
    for (const auto& c : cases) {
        choice.video_aspect = c.index;
        EXPECT_EQ(Build(), Around(c.expected)) << c.index;
    }
}

// The rate is the number at the start of the entry; text without one, or a value as small as 0.05,
// falls back to the source rate. Values very close to 14.985, 23.976 or 29.97 become exact
// fractions: 29.9705 is near enough, while 23.9745 is not and is printed with six decimals.
TEST_F(CommandLineTest, FrameRateWindowsAndSourceRate) {
    profile.command1 = "-ofps__video_frame__";
    const struct {
        const char* frame;
        double sourceRate;
        const char* expected;
    } cases[] = {
        {"29.97", 25, "-ofps 30000/1001"},   {"25", 29.97, "-ofps 25.000000"},
        {"0", 23.976, "-ofps 24000/1001"},   {"Source", 14.985, "-ofps 15000/1001"},
        {"0.05", 29.97, "-ofps 30000/1001"}, {"14.9855", 0, "-ofps 15000/1001"},
        {"23.9745", 0, "-ofps 23.974500"},   {"29.9705 fps", 0, "-ofps 30000/1001"},
        {" 50", 0, "-ofps 50.000000"},       {"Source", 0, "-ofps 0.000000"},
        {"Source", 12.5, "-ofps 12.500000"},
    };
    for (const auto& c : cases) {
        // With a single entry in the list, the untouched choice index lands on this row's text.
        profile.video_frame = {c.frame};
        item.frameRate = c.sourceRate;
        EXPECT_EQ(Build(), Around(c.expected)) << c.frame << " " << c.sourceRate;
    }
}

// Letterboxing fits the source inside the target and pads the rest. A 1280x720 source is wider in
// shape than 720x480, so the width is fixed and the height is left open as -3; a 640x480 source in
// 640x360 is narrower, so the height is fixed. If either source side is 0 there is no ratio to
// compare, and the plain target size is written.
TEST_F(CommandLineTest, SizeAndLetterboxWithSubtitlePlace) {
    profile.command1 = "scale=__video_size__";
    // A chosen track makes the subtitle options appear, and with them the two percentages checked
    // here.
    item.subtitleChoice = 0;
    const struct {
        const char* shortname;
        int32_t width, height;  // the chosen size entry
        int letterbox;
        // Used only where the size entry is 1x1; left at 0, it gives 0:0 rather than the source
        // size.
        int32_t customWidth, customHeight;
        int32_t sourceWidth, sourceHeight;
        // For the joiner edition an entry of width 0 takes the first checked size, not the source
        // size. A disc profile with a 0x0 entry keeps 0:0.
        bool joiner;
        const char* size;
        // Both are whole percentages, cut off rather than rounded. For 800x600 the picture is 800
        // * 720 / 1280 = 450 high, its lower edge lies at (600 + 450) / 2 = 525, and 525 / 600
        // gives 87. For 640x360 from 640x480 the picture is 480 wide, which is 75 percent of 640.
        int subPos, subWidth;
    } cases[] = {
        {"generic-avi", 720, 480, 1, 0, 0, 1280, 720, false, "720:-3,expand=720:480", 92, 100},
        {"generic-avi", 640, 360, 1, 0, 0, 640, 480, false, "-3:360,expand=640:360", 100, 75},
        {"generic-avi", 640, 360, 1, 0, 0, 1280, 720, false, "640:-3,expand=640:360", 100, 100},
        {"generic-avi", 720, 480, 0, 0, 0, 1280, 720, false, "720:480", 100, 100},
        {"generic-avi", 1, 1, 1, 800, 600, 1280, 720, false, "800:-3,expand=800:600", 87, 100},
        {"generic-avi", 1, 1, 0, 800, 600, 1280, 720, false, "800:600", 100, 100},
        {"generic-avi", 0, 0, 1, 0, 0, 1280, 720, false, "1280:720", 100, 100},
        {"generic-avi", 0, 480, 1, 0, 0, 1280, 720, true, "320:240", 100, 100},
        {"disc-dvd", 0, 0, 1, 0, 0, 1280, 720, false, "0:0", 100, 100},
        {"generic-avi", 720, 480, 1, 0, 0, 0, 0, false, "720:480", 100, 100},
        {"generic-avi", 1, 1, 1, 0, 0, 1280, 720, false, "0:0", 100, 100},
        {"disc-vcd", 352, 240, 1, 0, 0, 640, 0, false, "352:240", 100, 100},
    };
    for (const auto& c : cases) {
        profile.profile_shortname = c.shortname;
        profile.video_width = {c.width};
        profile.video_height = {c.height};
        choice.video_size = 0;
        choice.video_letterbox = c.letterbox;
        choice.custom_width = c.customWidth;
        choice.custom_height = c.customHeight;
        item.width = c.sourceWidth;
        item.height = c.sourceHeight;
        joiner = c.joiner;
        // No other row has this size, so 320:240 in a result can only come from these fields.
        firstWidth = 320;
        firstHeight = 240;
        EXPECT_EQ(Build(), " -sfm blk \"/videos/clip.avi\" scale=" + std::string(c.size) +
                               " -sid 0 -subcp CP1252 -font \"/data/fonts/arial.ttf\" -subpos " +
                               std::to_string(c.subPos) + " -subwidth " +
                               std::to_string(c.subWidth) +
                               " -subfont-text-scale 4 -o \"/out/clip.avi\"")
            << c.width << "x" << c.height << " from " << c.sourceWidth << "x" << c.sourceHeight;
    }
}

// The profile has six sizes, so index 64 matches none and acts like the Source entry.
TEST_F(CommandLineTest, SizeIndexBeyondTheListKeepsTheSourceSize) {
    profile.command1 = "scale=__video_size__";
    choice.video_size = 64;
    EXPECT_EQ(Build(), Around("scale=1280:720"));
}

// Dots and letter case are dropped before the lookup, so .m.4.v counts as m4v and xvid needs no
// dot. The rest must match as a whole: .mp4v is unknown and gets the xxxx format, as does an empty
// extension.
TEST(OutputFormatOptionTest, OptionsByExtension) {
    const struct {
        const char* extension;
        const char* options;
    } cases[] = {
        {".avi", " -idx"},
        {".DivX", " -idx"},
        {"xvid", " -idx"},
        {".div", " -idx"},
        {".mpeg", " -of mpeg"},
        {".MPG", " -of mpeg"},
        {".dat", " -of mpeg"},
        {".vob", " -of mpeg"},
        {".wmv", " -of lavf -lavfopts format=wmv"},
        {".asf", " -of lavf -lavfopts format=asf"},
        {".asx", " -of lavf -lavfopts format=asf"},
        {".mp4", " -of lavf -lavfopts format=mp4"},
        {".m.4.v", " -of lavf -lavfopts format=mp4"},
        {".mov", " -of lavf -lavfopts format=mov"},
        {".qt", " -of lavf -lavfopts format=mov"},
        {".3gp", " -of lavf -lavfopts format=3gp"},
        {".3G2", " -of lavf -lavfopts format=3gp"},
        {".flv", " -of lavf"},
        {".rm", " -of lavf -lavfopts format=rm"},
        {".rmvb", " -of lavf -lavfopts format=rm"},
        {".ogg", " -of xxxx"},
        {".mp4v", " -of xxxx"},
        {"", " -of xxxx"},
        {".*", " -of xxxx"},
    };
    for (const auto& c : cases) {
        // The replacement is a blank followed by options that start with their own blank. With the
        // one in the template that makes three in a row, and the exact comparisons depend on it.
        EXPECT_EQ(
            OutputFormatOption("-af volume=0 __output_format__ -x __output_format__", c.extension),
            std::string("-af volume=0  ") + c.options + " -x  " + c.options)
            << c.extension;
    }
    // Without a placeholder nothing is appended, even for a known extension.
    EXPECT_EQ(OutputFormatOption("-ovc copy", ".avi"), "-ovc copy");
}

TEST_F(CommandLineTest, HostilePathsComeBackExactly) {
    const std::string names[] = {
        "a b  c",
        "q\"uote",
        "back\\slash\\",
        "\\\"",
        "-o",
        "-leading",
        "",
        "caf\xc3\xa9 \xe6\x97\xa5",
        "new\nline",
        "tab\there",
    };
    profile.command1 = "-x";
    // A track and a file together write the style options twice, which is why the font path is
    // counted as 2 below.
    item.subtitleChoice = 1;
    for (const std::string& name : names) {
        item.path = "/videos/" + name;
        item.subtitleFile = tmp / (name + ".srt");
        // An empty file is enough, since only its presence decides whether -sub is written.
        WriteFile(item.subtitleFile, "");
        item.subtitleFont = name + ".ttf";
        windowsFolder = "/data\\" + name;
        // The trailing backslash lands right before the closing quote and would escape it if it
        // were not doubled.
        output = "/out/" + name + "\\";
        block = "blk " + name;
        const Args args = SplitArgumentText(Build());
        ASSERT_GE(args.size(), 3u) << name;
        EXPECT_EQ(args[0], "-sfm");
        EXPECT_EQ(args[1], block);
        EXPECT_EQ(args[2], item.path);
        EXPECT_EQ(args[3], "-x");
        const auto sub = std::find(args.begin(), args.end(), "-sub");
        // Stops the test here when -sub is missing, because the next check reads the element
        // behind it.
        ASSERT_NE(sub, args.end()) << name;
        EXPECT_EQ(*(sub + 1), item.subtitleFile);
        EXPECT_EQ(std::count(args.begin(), args.end(), windowsFolder + "/fonts/" + name + ".ttf"),
                  2);
        ASSERT_GE(args.size(), 2u);
        EXPECT_EQ(args[args.size() - 2], "-o");
        EXPECT_EQ(args.back(), output);
    }
}

// Unlike the paths, which are quoted in each row, the block name is quoted only when it needs it.
// An empty name counts as such, since without quotes it would vanish and the input path would take
// its place.
TEST_F(CommandLineTest, PlainBlockNameStaysBare) {
    profile.command1 = "x";
    const struct {
        const char* block;
        const char* text;
    } cases[] = {
        {"Conv_Block-1", " -sfm Conv_Block-1 \"/videos/clip.avi\" x -o \"/out/clip.avi\""},
        {"my block", " -sfm \"my block\" \"/videos/clip.avi\" x -o \"/out/clip.avi\""},
        {"q\"b", " -sfm \"q\\\"b\" \"/videos/clip.avi\" x -o \"/out/clip.avi\""},
        {"", " -sfm \"\" \"/videos/clip.avi\" x -o \"/out/clip.avi\""},
    };
    for (const auto& c : cases) {
        block = c.block;
        EXPECT_EQ(Build(), c.text) << c.block;
    }
}

TEST_F(CommandLineTest, DecoderScriptRoad) {
    profile.command1 = "x";
    // Has the same folder and address as the script inside Build, so both name the same file.
    const DecoderScript script(scriptFolder, "http://shop.example/buy?id=12345");
    const struct {
        int32_t decodeEngine, decodePath;
        bool viaScript;
    } cases[] = {{0, 0, false}, {0, 1, true}, {1, 1, false}, {2, 0, true}};
    for (const auto& c : cases) {
        // Clears the script of the row before; otherwise the row with engine 1 would find the file
        // left by the row ahead of it.
        script.Remove();
        decodeEngine = c.decodeEngine;
        item.decodePath = c.decodePath;
        const Args args = SplitArgumentText(Build());
        ASSERT_GE(args.size(), 3u);
        EXPECT_EQ(args[2], c.viaScript ? script.path() : item.path) << c.decodeEngine;
        // The command names the script while the script names the real source. An absent script
        // reads as empty text.
        EXPECT_EQ(ReadFile(script.path()), c.viaScript ? DecoderScript::Text(item.path) : "");
    }
    EXPECT_TRUE(prompter.shown.empty());
}

// Engine 2 needs the script, and its folder does not exist, so the write fails. Build then gives
// up with an empty text instead of a partial command and shows one message under the title it was
// passed.
TEST_F(CommandLineTest, UnwritableDecoderScriptGivesMessageAndEmptyText) {
    decodeEngine = 2;
    scriptFolder = tmp / "no such folder/";
    EXPECT_EQ(Build(), "");
    ASSERT_EQ(prompter.shown.size(), 1u);
    EXPECT_EQ(prompter.shown[0].text, "Failed to write decoder setting file.");
    EXPECT_EQ(prompter.shown[0].title, "Converter");
    EXPECT_EQ(prompter.shown[0].buttons, Prompter::Buttons::Ok);
}

}  // namespace
