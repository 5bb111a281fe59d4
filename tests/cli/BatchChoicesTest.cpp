/*
 * Drives ApplyBatchChoices, FindProfile and ProfileListText against a small profile table and
 * checks what ends up in the settings. The fixture's Apply sends arguments through
 * ParseBatchOptions first and then through ApplyBatchChoices, which writes into the same settings
 * and choices that the tests read back. Those two objects last for a whole test, so a second Apply
 * starts from what the first one left. The profile in use is the one settings.OutputFormat points
 * at, and Chosen reads the entry of choices at that index.
 */
#include "cli/BatchChoices.h"

#include <gtest/gtest.h>

#include "profiles/ProfileDatabase.h"

namespace {

// The records share identical lists, so when an option is taken for one profile and refused for
// another, the difference comes from the profile's names and not from a missing list. Entries
// count from 0 in the order written: in the video quality list High is 0, Normal 1 and Low 2.
ProfileRecord Profile(const std::string& name, const std::string& shortname) {
    ProfileRecord r;
    r.name = name;
    r.profile_shortname = shortname;
    ParseTextList("{High,Normal,Low}", r.video_quality);
    ParseTextList("{128 kbps,64 kbps}", r.audio_quality);
    // "Custom" sits at position 1 and "320x240" at 2; the size tests depend on both positions.
    ParseTextList("{Original,Custom,320x240}", r.video_size);
    ParseTextList("{Auto,25,30}", r.video_frame);
    ParseTextList("{NTSC,PAL}", r.video_tvtype);
    ParseTextList("{Auto,4:3,16:9}", r.video_aspect);
    ParseTextList("{xvid,h264}", r.video_codec);
    ParseTextList("{mp3,aac}", r.audio_codec);
    ParseTextList("{44100,48000}", r.audio_sample);
    return r;
}

class BatchChoicesTest : public ::testing::Test {
protected:
    ProfileTable table;
    AppSettings settings;
    // Runs parallel to table.records: the choice at an index belongs to the record at the same
    // index.
    ProfileChoices choices;

    void SetUp() override {
        // The order is part of the expectations, since the tests name these profiles by index: 0
        // generic-mp4, 1 disc-dvd, 2 disc-dvdimg, 3 generic-original.
        table.records = {Profile("MP4 - MPEG-4 Video (*.mp4)", "generic-mp4"),
                         Profile("DVD - NTSC/PAL DVD Video (*.vob)", "disc-dvd"),
                         Profile("DVD Image", "disc-dvdimg"),
                         Profile("Same as original video", "generic-original")};
        choices.assign(table.records.size(), ProfileChoice{});
    }
    // The error, or "" when the options were taken.
    std::string Apply(std::vector<std::string> args) {
        // A batch needs its mode flag and at least one source file before the parser accepts it,
        // so both are added here and each test lists just the options it is about.
        args.insert(args.begin(), "--batch");
        args.push_back("f.avi");
        const BatchParse parsed = ParseBatchOptions(args);
        // A parse failure is reported here as a failure of the test, which keeps it apart from the
        // returned string: that one comes from ApplyBatchChoices alone.
        EXPECT_TRUE(parsed.ok) << parsed.error;
        std::string error;
        return ApplyBatchChoices(parsed.options, table, settings, choices, &error) ? "" : error;
    }
    // OutputFormat must be a valid index into choices, as operator[] does not check it.
    const ProfileChoice& Chosen() const {
        return choices[static_cast<std::size_t>(settings.OutputFormat)];
    }
};

// A name has to match in full: "disc" begins two short names and still gives -1, as does the empty
// name.
TEST_F(BatchChoicesTest, AProfileIsFoundByShortOrFullNameWithoutCase) {
    const std::pair<const char*, int> cases[] = {
        {"generic-mp4", 0}, {"DISC-DVD", 1}, {"dvd image", 2}, {"MP4 - MPEG-4 Video (*.mp4)", 0},
        {"disc", -1},       {"", -1},
    };
    for (const auto& [name, index] : cases) {
        EXPECT_EQ(FindProfile(table, name), index) << name;
    }
}

TEST_F(BatchChoicesTest, EntriesBecomeThePositionsThePanelWouldStore) {
    ASSERT_EQ(Apply({"--profile",
                     "generic-mp4",
                     "--video-quality",
                     "low",
                     "--audio-quality",
                     "64 kbps",
                     "--frame-rate",
                     "30",
                     "--size",
                     "320x240",
                     "--aspect",
                     "16:9",
                     "--no-letterbox",
                     "--video-codec",
                     "H264",
                     "--audio-codec",
                     "aac",
                     "--sample-rate",
                     "48000",
                     "--volume",
                     "150%"}),
              "");
    // Options are matched against the profile's lists and stored as positions. "low" is the third
    // video quality, hence 2, and "H264" finds "h264" at 1, so case does not matter here either.
    EXPECT_EQ(settings.OutputFormat, 0);
    const ProfileChoice& c = Chosen();
    EXPECT_EQ(c.video_quality, 2);
    EXPECT_EQ(c.audio_quality, 1);
    EXPECT_EQ(c.video_frame, 2);
    EXPECT_EQ(c.video_size, 2);  // the entry's text, not a custom size
    EXPECT_EQ(c.custom_width, 0);
    EXPECT_EQ(c.video_aspect, 2);
    EXPECT_EQ(c.video_letterbox, 0);
    EXPECT_EQ(c.video_codec, 1);
    EXPECT_EQ(c.audio_codec, 1);
    EXPECT_EQ(c.audio_sample, 1);
    // The volume goes into the settings, not into the profile's choice, and is stored as a
    // position as well, not as 150.
    EXPECT_EQ(settings.Volume, 10);
}

TEST_F(BatchChoicesTest, ACustomSizeIsTheCustomEntryWithinTheDialogsLimits) {
    EXPECT_EQ(Apply({"--profile", "generic-mp4", "--size", "640x480"}), "");
    EXPECT_EQ(Chosen().video_size, 1);
    EXPECT_EQ(Chosen().custom_width, 640);
    EXPECT_EQ(Chosen().custom_height, 480);
    // Both limits are inclusive: 16 and 1920 pass, while 15 and 1921 below are refused. "640x1921"
    // has a valid width, which shows that the height is checked too.
    EXPECT_EQ(Apply({"--profile", "generic-mp4", "--size", "16x1920"}), "");
    for (const char* bad : {"15x480", "640x1921", "0x0"}) {
        EXPECT_NE(Apply({"--profile", "generic-mp4", "--size", bad}).find("16 and 1920"),
                  std::string::npos)
            << bad;
    }
    // Text that does not read as width x height is treated as an unknown list entry, so the
    // message is the list's and not the one about the limits.
    EXPECT_NE(Apply({"--profile", "generic-mp4", "--size", "640x"}).find("not in the list"),
              std::string::npos);
}

TEST_F(BatchChoicesTest, OptionsThatDoNotFitTheProfileAreRefused) {
    struct Case {
        std::vector<std::string> args;
        std::string reason;
    };
    // The disc-dvd rows use values that are in its lists, such as frame rate 25, so the refusal
    // must come from the kind of profile. Each row names its own profile, so it does not depend on
    // the row before.
    const Case cases[] = {
        {{"--profile", "nothing"}, "no profile is named \"nothing\""},
        {{"--profile", "generic-mp4", "--video-quality", "Best"},
         "--video-quality \"Best\" is not in the list: \"High\", \"Normal\", \"Low\""},
        {{"--profile", "generic-mp4", "--tv-type", "PAL"}, "--tv-type applies to disc profiles"},
        {{"--profile", "disc-dvd", "--frame-rate", "25"}, "--frame-rate does not apply"},
        {{"--profile", "disc-dvd", "--size", "320x240"}, "--size does not apply"},
        {{"--profile", "disc-dvd", "--disc-label", "X"}, "--disc-label applies to disc image"},
        {{"--profile", "disc-dvd", "--dvd-chapter", "No Split Chapter"},
         "--dvd-chapter applies to DVD image"},
        {{"--profile", "generic-original", "--volume", "50%"}, "--volume does not apply"},
        {{"--profile", "generic-mp4", "--volume", "55%"}, "--volume \"55%\" is not in the list"},
    };
    for (const Case& c : cases) {
        // Accepted options give "", in which no reason can be found, so a wrongly accepted row
        // fails here as well.
        EXPECT_NE(Apply(c.args).find(c.reason), std::string::npos) << c.reason;
    }
}

TEST_F(BatchChoicesTest, DiscProfilesTakeTheirTypeLabelAndChapter) {
    EXPECT_EQ(Apply({"--profile", "disc-dvdimg", "--tv-type", "pal", "--disc-label",
                     std::string(300, 'L'), "--dvd-chapter", "30minutes/chapter"}),
              "");
    // "pal" is matched without case to the second entry of {NTSC,PAL}.
    EXPECT_EQ(Chosen().video_tvtype, 1);
    EXPECT_EQ(settings.DiscLabel, std::string(255, 'L'));  // the field's capacity
    EXPECT_EQ(settings.DVDChapter, 4);
}

TEST_F(BatchChoicesTest, WithoutOptionsTheStoredChoicesAreReadAsThePanelReadsThem) {
    settings.OutputFormat = 1;  // a disc profile: its one size follows the TV type
    // Mixes positions beyond the lists, such as 7 for three qualities, with valid ones. Designated
    // initializers must follow the order in which the members are declared.
    choices[1] = ProfileChoice{.video_quality = 7,
                               .video_size = 2,
                               .video_frame = 2,
                               .video_aspect = -1,
                               .video_letterbox = 5,
                               .video_tvtype = 1,
                               .audio_quality = 1,
                               .audio_sample = 9};
    EXPECT_EQ(Apply({}), "");
    const ProfileChoice& c = Chosen();
    EXPECT_EQ(c.video_quality, 0);  // names no entry: the first
    // Position 2 exists in the size list, yet it becomes 0 because a disc profile has a single
    // size.
    EXPECT_EQ(c.video_size, 0);
    EXPECT_EQ(c.video_frame, 2);  // not shown for a disc profile: kept
    EXPECT_EQ(c.video_aspect, 0);
    EXPECT_EQ(c.video_letterbox, 1);
    EXPECT_EQ(c.video_tvtype, 1);
    EXPECT_EQ(c.audio_quality, 1);
    EXPECT_EQ(c.audio_sample, 9);  // the Advanced lists change only when their dialog closes

    // Only four profiles exist, so 99 is refused with an error. Chosen must not be called after
    // this, as the index lies outside choices.
    settings.OutputFormat = 99;
    EXPECT_NE(Apply({}).find("name no profile"), std::string::npos);
}

TEST_F(BatchChoicesTest, TheListHasOneLinePerProfileWithItsGroup) {
    // A short name without a known group still gets its second tab, so each line keeps three
    // fields.
    table.records.push_back(Profile("Odd One", "nogroup"));
    EXPECT_EQ(ProfileListText(table),
              "generic-mp4\tMP4 - MPEG-4 Video (*.mp4)\tGeneric\n"
              "disc-dvd\tDVD - NTSC/PAL DVD Video (*.vob)\tVCD SVCD DVD\n"
              "disc-dvdimg\tDVD Image\tVCD SVCD DVD\n"
              "generic-original\tSame as original video\tGeneric\n"
              "nogroup\tOdd One\t\n");
}

}  // namespace
