/*
 * Checks the path from a stored choice to a filled command. OutputFormat picks one profile record
 * and the choice entry at the same index, the choice's zero-based positions pick values from that
 * record's lists, and FillTemplate puts those values into a command template. Most cases share one
 * hand-made record whose lists mix plain and decorated labels, so the expected values show how a
 * label is turned into what the command needs. An index without an entry throws, gives defaults or
 * gives no result, depending on the call.
 */
#include "profiles/SelectedProfile.h"

#include <gtest/gtest.h>

#include <stdexcept>

namespace {

ProfileRecord Profile(const std::string& shortname) {
    ProfileRecord p;
    p.profile_shortname = shortname;
    p.video_codec = {"MPEG4", "wmv8", "XviD"};
    p.video_bitrate = {1800, 1200};
    p.video_qscale = {2, 4};
    // Width and height are read at the same position: 0 by 0 means the source's size, 1 by 1 the
    // custom size, and the last pair, 0 by 480, has a zero on one side only.
    p.video_width = {0, 1, 320, 0};
    p.video_height = {0, 1, 240, 480};
    p.video_frame = {"Source", "23.976", " 25 fps"};
    p.video_aspect = {"Auto", "4:3 (TV)", "16:9 (wide)"};
    p.audio_codec = {"MP3", "AC3"};
    p.audio_bitrate = {128, 192};
    p.audio_sample = {"44100 Hz", "8000"};
    p.command1 = "first";
    p.command2 = "second";
    return p;
}

TEST(ChosenChoice, WritableFormGrowsTheListAndKeepsWhatIsWritten) {
    ProfileChoices choices(2);
    AppSettings settings;
    // Position 4 in a list of two makes the list grow to 4 + 1 = 5 entries.
    settings.OutputFormat = 4;
    ChosenChoice(choices, settings).video_quality = 3;
    ASSERT_EQ(choices.size(), 5U);
    EXPECT_EQ(choices[4].video_quality, 3);
    EXPECT_EQ(ChosenChoice(choices, settings).video_quality, 3);
    // No growth can supply an entry for a negative index, so this form throws.
    settings.OutputFormat = -1;
    EXPECT_THROW(ChosenChoice(choices, settings), std::out_of_range);
}

TEST(ChosenChoice, ReadOnlyFormGivesTheDefaultsOutsideTheList) {
    ProfileChoices list(1);
    list[0].audio_codec = 1;
    // The const reference selects the read-only overload; passing list itself would pick the form
    // that grows it.
    const ProfileChoices& choices = list;
    AppSettings settings;
    EXPECT_EQ(ChosenChoice(choices, settings).audio_codec, 1);
    // Index 1 is the first one past the end. The stored audio_codec is 1 and the default 0, so an
    // index clamped to the last entry would be noticed.
    for (int32_t index : {-1, 1, 1000}) {
        settings.OutputFormat = index;
        EXPECT_EQ(ChosenChoice(choices, settings).audio_codec, 0) << index;
        EXPECT_EQ(ChosenChoice(choices, settings).video_letterbox, 1) << index;
    }
    EXPECT_EQ(list.size(), 1U);
}

TEST(SelectedProfile, FindNeedsAProfileAtTheIndex) {
    ProfileTable profiles;
    profiles.records = {Profile("generic-mp4"), Profile("generic-avi")};
    ProfileChoices choices(2);
    choices[1].video_codec = 2;
    AppSettings settings;
    settings.OutputFormat = 1;
    settings.Volume = 10;
    const std::optional<SelectedProfile> s = SelectedProfile::Find(profiles, choices, settings);
    ASSERT_TRUE(s);
    // The result points into the table and does not copy the record, so the table must outlive it.
    EXPECT_EQ(s->profile, &profiles.records[1]);
    EXPECT_EQ(s->videoCodec, "xvid");
    EXPECT_EQ(s->volumeDb, 4);
    for (int32_t index : {-1, 2}) {
        settings.OutputFormat = index;
        EXPECT_FALSE(SelectedProfile::Find(profiles, choices, settings)) << index;
    }
}

// The second template belongs to an AVI profile's second codec and a disc profile's second TV
// type; other profiles always take the first.
TEST(SelectedProfile, TemplateByProfileClass) {
    struct Case {
        std::string shortname;
        int32_t codec;
        int32_t tvType;
        std::string expected;
    };
    // The rows set the codec and the TV type separately: dvd-ntsc with codec 1 stays on the first
    // template because a disc looks only at its TV type.
    const Case cases[] = {
        {"generic-avi", 0, 1, "first"}, {"generic-avi", 1, 0, "second"},
        {"dvd-ntsc", 1, 0, "first"},    {"vcdimg", 0, 1, "second"},
        {"generic-mp4", 1, 1, "first"},
    };
    for (const Case& c : cases) {
        const ProfileRecord p = Profile(c.shortname);
        ProfileChoice choice;
        choice.video_codec = c.codec;
        choice.video_tvtype = c.tvType;
        EXPECT_EQ(*SelectedProfile(p, choice).commandTemplate, c.expected) << c.shortname;
    }
}

TEST(SelectedProfile, ValuesInTheTemplatesTerms) {
    const ProfileRecord p = Profile("generic-mp4");
    ProfileChoice choice;
    choice.video_codec = 1;
    choice.video_quality = 1;
    choice.audio_quality = 1;
    choice.audio_codec = 1;
    choice.video_aspect = 2;
    choice.video_frame = 2;
    const SelectedProfile s(p, choice, 0);
    EXPECT_EQ(s.videoCodec, "wmv2");  // FFmpeg's name for WMV8
    EXPECT_EQ(s.audioCodec, "ac3");
    EXPECT_EQ(s.audioSample, "44100");
    // The note in brackets is dropped and the colon becomes a slash, since colons separate the
    // sub-options in the template.
    EXPECT_EQ(s.aspect, "16/9");
    EXPECT_EQ(s.aspectEntry, "16:9 (wide)");
    EXPECT_DOUBLE_EQ(s.frameRate, 25);
    EXPECT_EQ(s.volumeDb, -16);
    EXPECT_EQ(
        FillTemplate("__video_codec__ b=__video_bitrate__ q=__vqscale__ a=__audio_bitrate__ "
                     "__audio_codec__ __audio_sample__ v=__volume__ x:aspect=__video_aspect__",
                     s.TemplateValues()),
        "wmv2 b=1200 q=4 a=192 ac3 44100 v=-16 x:aspect=16/9");

    choice.video_aspect = 0;  // "Auto": the sub-option goes, the source's aspect stays
    // Without a value only the ":aspect=" sub-option is cut out; the bare placeholder at the end
    // stays as it is.
    EXPECT_EQ(FillTemplate("vcodec=x:aspect=__video_aspect__:vhq __video_aspect__",
                           SelectedProfile(p, choice).TemplateValues()),
              "vcodec=x:vhq __video_aspect__");
}

TEST(SelectedProfile, SizeFromTheListTheCustomSizeOrTheSource) {
    struct Case {
        std::string shortname;
        int32_t size;
        bool fromSource;
        int32_t width;
        int32_t height;
    };
    // In the fourth row a zero width alone is enough to take the size from the source, although
    // the height of 480 is still passed on.
    const Case cases[] = {
        {"generic-mp4", 0, true, 0, 0},      {"generic-mp4", 1, false, 400, 300},
        {"generic-mp4", 2, false, 320, 240}, {"generic-mp4", 3, true, 0, 480},
        {"dvd-pal", 0, false, 0, 0},  // a disc keeps its own size, never the source's
    };
    for (const Case& c : cases) {
        const ProfileRecord p = Profile(c.shortname);
        ProfileChoice choice;
        choice.video_size = c.size;
        choice.custom_width = 400;
        choice.custom_height = 300;
        const SelectedProfile s(p, choice);
        EXPECT_EQ(s.sizeFromSource, c.fromSource) << c.shortname << " " << c.size;
        EXPECT_EQ(s.width, c.width) << c.shortname << " " << c.size;
        EXPECT_EQ(s.height, c.height) << c.shortname << " " << c.size;
    }
}

TEST(FillTemplate, InOrderWithoutReadingAValueAgain) {
    EXPECT_EQ(FillTemplate("__a__ __b__ __a__", {{"__a__", "__b__"}, {"__b__", "x"}}),
              "x x x");  // in order: a later value reaches what an earlier one put in
    // A value that contains its own placeholder must not be scanned again, or the replacement
    // would never end.
    EXPECT_EQ(FillTemplate("__a__", {{"__a__", "[__a__]"}}), "[__a__]");
}

}  // namespace
