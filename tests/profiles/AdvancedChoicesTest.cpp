/*
 * Checks both directions of the advanced settings: OpeningPositions turns stored numbers into list
 * positions, and StoreAdvanced writes chosen positions back into the profile choice and the
 * settings. A position of -1 means no selection on the way in and "leave the stored value" on the
 * way out. The profile's short name decides whether volume and chapter may be changed.
 */
#include "profiles/AdvancedChoices.h"

#include <gtest/gtest.h>

#include "profiles/ProfileDatabase.h"

namespace {

ProfileRecord Profile(const std::string& shortname) {
    ProfileRecord r;
    r.name = shortname;
    r.profile_shortname = shortname;
    // The lengths 2, 3 and 2 set which stored positions are valid in the tests below.
    ParseTextList("{xvid,h264}", r.video_codec);
    ParseTextList("{mp3,aac,ac3}", r.audio_codec);
    ParseTextList("{44100 Hz,48000 Hz}", r.audio_sample);
    return r;
}

}  // namespace

TEST(AdvancedChoices, StoredPositionsOutsideTheirListOpenWithoutSelection) {
    struct Case {
        int stored;
        int codec, audio, sample, volume, chapter;
    };
    // The stored number comes first, then the five expected positions. 2 is past the end of the
    // two codecs but is the last of the three audio codecs; 4 is the last chapter and 16 the last
    // volume.
    const Case cases[] = {
        {0, 0, 0, 0, 0, 0},       {1, 1, 1, 1, 1, 1},       {2, -1, 2, -1, 2, 2},
        {4, -1, -1, -1, 4, 4},    {5, -1, -1, -1, 5, -1},   {16, -1, -1, -1, 16, -1},
        {17, -1, -1, -1, -1, -1}, {-3, -1, -1, -1, -1, -1},
    };
    const ProfileRecord p = Profile("generic-avi");
    for (const Case& c : cases) {
        ProfileChoice choice;
        choice.video_codec = choice.audio_codec = choice.audio_sample = c.stored;
        AppSettings s;
        s.Volume = s.DVDChapter = c.stored;
        const AdvancedPositions at = OpeningPositions(p, choice, s);
        EXPECT_EQ(at.videoCodec, c.codec) << c.stored;
        EXPECT_EQ(at.audioCodec, c.audio) << c.stored;
        EXPECT_EQ(at.audioSample, c.sample) << c.stored;
        EXPECT_EQ(at.volume, c.volume) << c.stored;
        EXPECT_EQ(at.chapter, c.chapter) << c.stored;
    }
}

TEST(AdvancedChoices, AKeepFormatProfileOpensAtOriginalWhateverIsStored) {
    AppSettings s;
    // 12 is a valid volume position, so the 8 expected below comes from the profile and not from a
    // range check.
    s.Volume = 12;
    EXPECT_EQ(OpeningPositions(Profile("generic-original"), ProfileChoice{}, s).volume, 8);
    EXPECT_STREQ(kVolumeEntries[static_cast<std::size_t>(kOriginalVolume)], "Original");
}

TEST(AdvancedChoices, OkStoresOnlyWhatTheProfileAllows) {
    struct Case {
        const char* shortname;
        int volume, chapter;  // expected after storing volume 3 and chapter 4
    };
    // generic-original keeps volume 8 although 3 was chosen, and of these five only disc-dvdimg
    // accepts chapter 4.
    const Case cases[] = {
        {"generic-avi", 3, 2}, {"generic-original", 8, 2}, {"disc-vcdimg", 3, 2},
        {"disc-dvd", 3, 2},    {"disc-dvdimg", 3, 4},
    };
    for (const Case& c : cases) {
        ProfileChoice choice;
        AppSettings s;  // Volume 8, DVDChapter 2
        // The positions are video codec, audio codec, sample rate, volume and chapter, in that
        // order.
        StoreAdvanced(Profile(c.shortname), {1, 2, 1, 3, 4}, choice, s);
        EXPECT_EQ(choice.video_codec, 1) << c.shortname;
        EXPECT_EQ(choice.audio_codec, 2) << c.shortname;
        EXPECT_EQ(choice.audio_sample, 1) << c.shortname;
        EXPECT_EQ(s.Volume, c.volume) << c.shortname;
        EXPECT_EQ(s.DVDChapter, c.chapter) << c.shortname;
    }
}

TEST(AdvancedChoices, AListWithoutSelectionKeepsTheStoredValue) {
    ProfileChoice choice;
    choice.video_codec = 9;
    choice.audio_codec = 1;
    choice.audio_sample = 7;
    AppSettings s;
    s.Volume = 30;
    s.DVDChapter = 11;
    // 0 is a real selection and replaces the stored 1, while -1 keeps even values that fit no
    // list, such as 9.
    StoreAdvanced(Profile("disc-dvdimg"), {-1, 0, -1, -1, -1}, choice, s);
    EXPECT_EQ(choice.video_codec, 9);
    EXPECT_EQ(choice.audio_codec, 0);
    EXPECT_EQ(choice.audio_sample, 7);
    EXPECT_EQ(s.Volume, 30);
    EXPECT_EQ(s.DVDChapter, 11);
}
