/*
 * Checks how settings and per-profile choices travel between memory and an INI-style file.
 * LoadSettings starts from defaults, overlays what the file holds and sizes the choice list to the
 * profile table; SaveSettings writes values back into the existing text, leaving foreign lines
 * alone. Choices are stored under the profile's name, while the selected profile is stored as a
 * bare index. Loading only limits numbers to 32 bits and texts to a length, so SettleStoredChoices
 * has to follow it before positions are used to index a profile's lists.
 */
#include "profiles/SettingsStore.h"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "platform/IniFile.h"
#include "support/TempDir.h"

namespace {

// Records and names are filled in the same order, because an index has to mean the same profile in
// both. The option lists stay empty, which matters to the test of out-of-range positions.
ProfileTable Table(std::vector<std::string> names) {
    ProfileTable t;
    for (auto& n : names) {
        ProfileRecord r;
        r.name = n;
        t.records.push_back(r);
        t.names.push_back(n);
    }
    return t;
}

const SettingsDefaults kDefaults{"/home/u/OutputFolder/", "/home/u/"};

// Drops a trailing carriage return so that comparisons do not depend on the file's line ends. A
// newline at the very end adds no empty last line, as getline stops there.
std::vector<std::string> Lines(const std::string& text) {
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) {
        if (!line.empty() && line.back() == '\r') {
            line.pop_back();
        }
        lines.push_back(line);
    }
    return lines;
}

TEST(SettingsStoreTest, FirstRunGivesTheDefaultsAndNeverCreatesTheFile) {
    TempDir dir;
    const ProfileTable t = Table({"A", "B"});
    AppSettings s;
    ProfileChoices c;
    LoadSettings(dir / "ruroroze.dll", t, kDefaults, s, c);
    EXPECT_EQ(s.OutputFolder, "/home/u/OutputFolder/");
    EXPECT_EQ(s.AddFilesInitDir, "/home/u/");
    EXPECT_EQ(s.OutputFormat, 0);
    EXPECT_EQ(s.DecodeEngine, 0);
    EXPECT_EQ(s.CPUUsage, 0);
    EXPECT_EQ(s.DiscLabel, "MyDisc");
    EXPECT_EQ(s.Volume, 8);
    EXPECT_EQ(s.DVDChapter, 2);
    EXPECT_EQ(s.psp_id, 1);
    EXPECT_EQ(s.pspavc_id, 1);
    // The list was passed in empty, so loading itself must give it one entry for each profile.
    ASSERT_EQ(c.size(), 2u);
    for (const auto& choice : c) {
        EXPECT_EQ(choice.showprofile, 1);
        EXPECT_EQ(choice.video_letterbox, 1);
        EXPECT_EQ(choice.video_quality, 0);
        EXPECT_EQ(choice.custom_height, 0);
    }
    // Opening for reading does not create a file, so this check cannot produce what it looks for.
    EXPECT_FALSE(std::ifstream(dir / "ruroroze.dll").good());
}

TEST(SettingsStoreTest, FirstSaveWritesEveryKeyInItsOrder) {
    TempDir dir;
    const ProfileTable t = Table({"Alpha", "Beta"});
    AppSettings s;
    s.OutputFolder = "/out/";
    s.AddFilesInitDir = "/in/";
    ProfileChoices c(2);
    // One value that differs in one section shows that the sections are not written from the same
    // choice.
    c[1].custom_width = 640;
    ASSERT_TRUE(SaveSettings(dir / "ruroroze.dll", s, t, c));

    std::vector<std::string> expected = {
        "[main]",         "OutputFolder=/out/", "AddFilesInitDir=/in/", "DecodeEngine=0",
        "OutputFormat=0", "CPUUsage=0",         "DiscLabel=MyDisc",     "Volume=8",
        "DVDChapter=2",   "psp_id=1",           "pspavc_id=1"};
    // Each new section follows the last line, as the system's functions append it.
    for (const char* name : {"Alpha", "Beta"}) {
        expected.push_back(std::string("[") + name + "]");
        const bool beta = std::string(name) == "Beta";
        for (const std::string kv :
             {"showprofile=1", "video_quality=0", "video_codec=0", "video_size=0", "video_frame=0",
              "video_aspect=0", "video_letterbox=1", "video_tvtype=0", "audio_quality=0",
              "audio_codec=0", "audio_sample=0", beta ? "custom_width=640" : "custom_width=0",
              "custom_height=0"}) {
            expected.push_back(kv);
        }
    }
    EXPECT_EQ(Lines(ReadFile(dir / "ruroroze.dll")), expected);
}

TEST(SettingsStoreTest, AHandEditedFileKeepsEveryLineItDoesNotOwn) {
    TempDir dir;
    // The sample mixes what a hand edit may leave: Windows line ends, a heading with blanks and
    // capitals, a quoted value, unknown keys and comments. It has no Beta section and lacks most
    // of the known keys, so saving must also add lines.
    const std::string original =
        "; my settings\r\n"
        "[Other Tool]\r\n"
        "colour = blue\r\n"
        "\r\n"
        "[ MAIN ]\r\n"
        "  outputfolder =  \"/videos/My Out/\"  \r\n"
        "unknown=kept\r\n"
        "; a comment inside\r\n"
        "Volume=12\r\n"
        "\r\n"
        "[Alpha]\r\n"
        "video_size = 3\r\n"
        "extra=1\r\n";
    WriteFile(dir / "ruroroze.dll", original);
    const ProfileTable t = Table({"Alpha", "Beta"});
    AppSettings s;
    ProfileChoices c;
    LoadSettings(dir / "ruroroze.dll", t, kDefaults, s, c);
    EXPECT_EQ(s.OutputFolder, "/videos/My Out/");
    EXPECT_EQ(s.Volume, 12);
    EXPECT_EQ(c[0].video_size, 3);
    EXPECT_EQ(c[0].video_letterbox, 1);  // keys missing from a section keep their defaults
    c[0].video_size = 4;
    ASSERT_TRUE(SaveSettings(dir / "ruroroze.dll", s, t, c));

    const std::string saved = ReadFile(dir / "ruroroze.dll");
    EXPECT_NE(saved.find("\r\n"), std::string::npos);
    // The first newline must sit directly behind a carriage return, which shows that the file's
    // own line ends were kept.
    EXPECT_EQ(saved.find("\r\n"), saved.find('\n') - 1);
    const std::vector<std::string> lines = Lines(saved);
    // The untouched lines stay, in their order, exactly as written.
    std::size_t at = 0;
    // The search only moves forward, so a line that was lost or moved up runs it to the end. The
    // position stays on the line just found, which is enough because no two neighbours in this
    // list are equal. The outputfolder line keeps its key spelling and the blanks before the
    // value, but loses the quotes and the blanks behind it.
    for (const std::string kept :
         {"; my settings", "[Other Tool]", "colour = blue", "", "[ MAIN ]",
          "  outputfolder =  /videos/My Out/", "unknown=kept", "; a comment inside", "Volume=12",
          "", "[Alpha]", "video_size = 4", "extra=1"}) {
        while (at < lines.size() && lines[at] != kept) {
            ++at;
        }
        ASSERT_LT(at, lines.size()) << "lost or moved: " << kept;
    }
    IniDocument back(saved);
    // The fallback of -1 would show a missing key; the 1 proves that the whole Beta section was
    // added with its defaults.
    EXPECT_EQ(back.GetInt("Beta", "video_letterbox", -1), 1);
    EXPECT_EQ(back.GetString("main", "pspavc_id", "", 16), "1");
    EXPECT_EQ(back.SectionNames(),
              (std::vector<std::string>{"Other Tool", "MAIN", "Alpha", "Beta"}));
}

TEST(SettingsStoreTest, BadValuesAreAnsweredNotCrashedOn) {
    TempDir dir;
    std::string random;
    // A fixed seed gives the same bytes on each run. The unsigned product wraps around by
    // definition, and the top byte is taken because the low bits of such a generator repeat after
    // short periods.
    uint32_t seed = 7;
    for (int i = 0; i < 50000; ++i) {
        seed = seed * 1664525u + 1013904223u;
        random += static_cast<char>(seed >> 24);
    }
    const std::string longLine(100000, 'z');
    const struct {
        const char* what;
        std::string text;
    } cases[] = {
        {"random bytes", random},
        {"long lines",
         "[main]\nOutputFolder=" + longLine + "\nDiscLabel=" + longLine + "\n" + longLine + "\n"},
        {"huge and negative numbers",
         "[main]\nOutputFormat=99999999999\nVolume=-99999999999\nCPUUsage=-3\n"
         "[Alpha]\nvideo_quality=-1\ncustom_width=4294967297"},
    };
    const ProfileTable t = Table({"Alpha"});
    for (const auto& c : cases) {
        WriteFile(dir / "ruroroze.dll", c.text);
        AppSettings s;
        ProfileChoices ch;
        LoadSettings(dir / "ruroroze.dll", t, kDefaults, s, ch);
        // The 100000 characters are cut to the longest text each setting may hold, 1023 for the
        // folder and 255 for the label.
        EXPECT_LE(s.OutputFolder.size(), 1023u) << c.what;
        EXPECT_LE(s.DiscLabel.size(), 255u) << c.what;
        ASSERT_EQ(ch.size(), 1u);
        EXPECT_TRUE(SaveSettings(dir / "ruroroze.dll", s, t, ch)) << c.what;
        // Loading what was just saved must give the same numbers again, so a limited value does
        // not drift from one run to the next.
        AppSettings again;
        ProfileChoices ch2;
        LoadSettings(dir / "ruroroze.dll", t, kDefaults, again, ch2);
        EXPECT_EQ(again.OutputFormat, s.OutputFormat) << c.what;
        EXPECT_EQ(ch2[0].video_quality, ch[0].video_quality) << c.what;
    }
    AppSettings s;
    ProfileChoices ch;
    WriteFile(dir / "ruroroze.dll", cases[2].text);
    LoadSettings(dir / "ruroroze.dll", t, kDefaults, s, ch);
    // 99999999999 lies above 2147483647 and is held at that limit. The custom width 4294967297 is
    // 2^32 + 1, which plain truncation would turn into 1. Values that fit, such as -3, pass
    // unchanged even where they make no sense as a position.
    EXPECT_EQ(s.OutputFormat, INT32_MAX);
    EXPECT_EQ(s.Volume, INT32_MIN);
    EXPECT_EQ(s.CPUUsage, -3);
    EXPECT_EQ(ch[0].video_quality, -1);
    EXPECT_EQ(ch[0].custom_width, INT32_MAX);
}

// OutputFormat=99999 opened on "More Output Formats..." with empty lists, and a codec position
// of -1 reached the engine as "vcodec:" with nothing after it.
TEST(SettingsStoreTest, OutOfRangeStoredPositionsFallBackToTheFirstEntry) {
    ProfileTable t = Table({"A", "B"});
    t.records[0].video_codec[0] = "mpeg4";
    t.records[0].video_codec[1] = "h264";
    t.records[0].audio_sample[0] = "44100";
    // Profile A has two codecs and one sample rate, so the last valid positions are 1 and 0. In
    // the second row 99999, 2 and 1 are all too large and each becomes 0; in the fourth the format
    // 2 is the first index past two profiles.
    const struct {
        int32_t outputFormat, codec, sample;
        int32_t expectedFormat, expectedCodec, expectedSample;
    } cases[] = {
        {1, 1, 0, 1, 1, 0},         {99999, 2, 1, 0, 0, 0},     {-1, -1, -1, 0, 0, 0},
        {2, INT32_MAX, 0, 0, 0, 0}, {INT32_MIN, 0, 7, 0, 0, 0},
    };
    for (const auto& c : cases) {
        AppSettings s;
        s.OutputFormat = c.outputFormat;
        ProfileChoices ch(2);
        ch[0].video_codec = c.codec;
        ch[0].audio_sample = c.sample;
        ch[1].video_codec = -5;  // B has no codec list: nothing to fall back to
        SettleStoredChoices(t, s, ch);
        EXPECT_EQ(s.OutputFormat, c.expectedFormat) << c.outputFormat;
        EXPECT_EQ(ch[0].video_codec, c.expectedCodec) << c.codec;
        EXPECT_EQ(ch[0].audio_sample, c.expectedSample) << c.sample;
        EXPECT_EQ(ch[1].video_codec, -5);
    }
}

TEST(SettingsStoreTest, ChoicesFollowTheProfileNameAndTheSelectionTheIndex) {
    TempDir dir;
    AppSettings s;
    s.OutputFormat = 1;
    ProfileChoices c(2);
    c[0].video_quality = 2;  // "A"
    c[1].video_quality = 5;  // "B"
    ASSERT_TRUE(SaveSettings(dir / "ruroroze.dll", s, Table({"A", "B"}), c));

    AppSettings s2;
    ProfileChoices c2;
    LoadSettings(dir / "ruroroze.dll", Table({"B", "New", "A"}), kDefaults, s2, c2);
    // The index is not translated when the table changes: 1 meant "B" when it was saved and means
    // "New" here, while the choices of "B" and "A" moved along with their names.
    EXPECT_EQ(s2.OutputFormat, 1);
    EXPECT_EQ(c2[0].video_quality, 5);
    EXPECT_EQ(c2[1].video_quality, 0);
    EXPECT_EQ(c2[2].video_quality, 2);
}

TEST(SettingsStoreTest, AFailedSaveKeepsTheFileAndReportsIt) {
    TempDir dir;
    const ProfileTable t = Table({"A"});
    AppSettings s;
    ProfileChoices c(1);
    // A folder where the file should be: nothing can be read or written there.
    ASSERT_EQ(::mkdir((dir / "ruroroze.dll").c_str(), 0700), 0);
    EXPECT_FALSE(SaveSettings(dir / "ruroroze.dll", s, t, c));

    // A value that would break the file's lines is refused, the rest is saved.
    ASSERT_EQ(::rmdir((dir / "ruroroze.dll").c_str()), 0);
    // Written as it stands, this value would end its line and add a second heading and a false
    // OutputFormat line to the file.
    s.OutputFolder = "/evil\n[main]\nOutputFormat=7/";
    EXPECT_FALSE(SaveSettings(dir / "ruroroze.dll", s, t, c));
    AppSettings back;
    ProfileChoices cb;
    LoadSettings(dir / "ruroroze.dll", t, kDefaults, back, cb);
    // A 0 here and the default folder below show that no part of the refused value reached the
    // file.
    EXPECT_EQ(back.OutputFormat, 0);
    EXPECT_EQ(back.OutputFolder, kDefaults.outputFolder);
    s.OutputFolder = "/fine/";
    EXPECT_TRUE(SaveSettings(dir / "ruroroze.dll", s, t, c));
}

TEST(SettingsStoreTest, WriteIntSettingWritesOneKey) {
    TempDir dir;
    WriteFile(dir / "ruroroze.dll", "[main]\nVolume=3\n");
    // The key is found whatever its case and the file's own spelling stays. The section missing
    // from the file is added at its end, and plain newlines remain plain.
    EXPECT_TRUE(WriteIntSetting(dir / "ruroroze.dll", "main", "volume", -4));
    EXPECT_TRUE(WriteIntSetting(dir / "ruroroze.dll", "Alpha", "showprofile", 0));
    EXPECT_EQ(ReadFile(dir / "ruroroze.dll"), "[main]\nVolume=-4\n[Alpha]\nshowprofile=0\n");
}

}  // namespace
