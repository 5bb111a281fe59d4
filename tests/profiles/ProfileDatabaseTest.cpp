/*
 * Covers the profile database from its scrambled bytes to the loaded table. Scrambling comes
 * first, then the brace lists used as field values, and then whole databases: LoadProfiles
 * unscrambles the stored file into a readable copy, parses it into a ProfileTable and removes the
 * copy. LoadUsableProfiles adds the demand that at least one profile has a name and a command.
 * Many cases feed damaged, oversized or odd input, where the loader has to cut, drop or refuse in
 * a fixed way.
 */
#include "profiles/ProfileDatabase.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "platform/PathUtils.h"
#include "platform/RegularFile.h"
#include "support/TempDir.h"

namespace {

// Takes the text by value, as ScrambleBytes changes it in place. The same call serves both
// directions.
std::string Scrambled(std::string text) {
    ScrambleBytes(text, kProfileKey);
    return text;
}

// Writes a readable database in its stored form and loads it the way start-up does.
struct LoadedDb {
    int ok = 0;
    std::string error;
    ProfileTable table;
    // True when the readable copy is still on disk after loading.
    bool copyLeft = false;
};

LoadedDb Load(const TempDir& dir, const std::string& readable) {
    WriteFile(dir / "dsp_data.dll", Scrambled(readable));
    LoadedDb db;
    db.ok = LoadProfiles(dir / "dsp_data.dll", dir / "dsp_datas.bin", db.table, &db.error);
    // Looked at right after loading, while the folder of the test still exists.
    db.copyLeft = FileExists(dir / "dsp_datas.bin") != 0;
    return db;
}

TEST(ScrambleTest, KeyRunsInACycleOfEightAndIsItsOwnInverse) {
    ASSERT_EQ(kProfileKey.size(), 7u);
    // A printable key has no zero byte, which would leave the data at its positions unchanged.
    for (char c : kProfileKey) {
        EXPECT_TRUE(c > 0x20 && c < 0x7f);
    }
    // Zero bytes come out as the key bytes themselves, so the stored text shows which key byte was
    // used where. 24 bytes make three full cycles.
    const std::string zeros(24, '\0');
    const std::string stored = Scrambled(zeros);
    for (std::size_t i = 0; i < stored.size(); ++i) {
        // The key has seven characters but the cycle has eight steps: bytes 7, 15 and 23 use the
        // first character again, and byte 8 starts the next cycle with that same character.
        const std::size_t inCycle = i % 8;
        EXPECT_EQ(stored[i], kProfileKey[inCycle == 7 ? 0 : inCycle]) << "byte " << i;
    }

    TempDir dir;
    const std::string readable = "[A]\nprofile_shortname=generic-avi\n";
    WriteFile(dir / "plain", readable);
    std::string error;
    // The same function writes the stored form and reads it back, so a file passed through it
    // twice must equal the original.
    ASSERT_EQ(Unscramble(dir / "plain", kProfileKey, dir / "stored", &error), 1);
    EXPECT_EQ(ReadFile(dir / "stored"), Scrambled(readable));
    ASSERT_EQ(Unscramble(dir / "stored", kProfileKey, dir / "back", &error), 1);
    EXPECT_EQ(ReadFile(dir / "back"), readable);
}

TEST(ScrambleTest, ReportsTheFileItCannotOpen) {
    TempDir dir;
    std::string error;
    EXPECT_EQ(Unscramble(dir / "missing", kProfileKey, dir / "out", &error), 0);
    // The first line of the message says which side failed, the second gives the path and the
    // system's reason. The / of TempDir binds tighter than +, so each path is complete before it
    // is joined.
    EXPECT_EQ(error, "cannot open in-file.\n" + dir / "missing" + ": No such file or directory\n");
    WriteFile(dir / "in", "x");
    // The input is readable here, so the failure comes from the output path, whose folders are not
    // created.
    EXPECT_EQ(Unscramble(dir / "in", kProfileKey, dir / "no/such/folder/out", &error), 0);
    EXPECT_EQ(error, "cannot open or create out-file.\n" + dir / "no/such/folder/out" +
                         ": No such file or directory\n");
}

TEST(ListSyntaxTest, TextLists) {
    struct Case {
        const char* value;
        int result;
        // Spaces inside the braces are kept, text outside them is ignored, and a missing closing
        // brace still gives the entries read so far. The last case is cut from 40 characters to
        // 31.
        std::vector<std::string> slots;  // the first slots after parsing
    } cases[] = {
        {"{High,Normal,Low}", 1, {"High", "Normal", "Low", ""}},
        {"{a, b}", 1, {"a", " b", ""}},
        {"{}", 1, {""}},
        {"no brace", 0, {"keep", ""}},
        {"junk {x,y} tail,z", 1, {"x", "y", ""}},
        {"{x,,z}", 1, {"x", "", "z"}},
        {"{unclosed,list", 1, {"unclosed", "list", ""}},
        {"{0123456789012345678901234567890123456789}", 1, {"0123456789012345678901234567890"}},
    };
    for (const auto& c : cases) {
        TextList<4> list;
        // Shows whether the parser touched the list: without a brace "keep" survives and the
        // result is 0, while "{}" clears it and returns 1.
        list[0] = "keep";
        EXPECT_EQ(ParseTextList(c.value, list), c.result) << c.value;
        for (std::size_t i = 0; i < c.slots.size(); ++i) {
            EXPECT_EQ(list[i], c.slots[i]) << c.value << " slot " << i;
        }
    }
}

TEST(ListSyntaxTest, IntLists) {
    struct Case {
        const char* value;
        // An entry gives its leading number, so "12abc" is 12, and "abc" or an empty entry is 0.
        // Numbers too large for 32 bits stop at the nearest limit instead of wrapping.
        std::vector<int32_t> ints;
    } cases[] = {
        {"{768,512, 384}", {768, 512, 384, 0}},
        {"{-5,+7,12abc,abc}", {-5, 7, 12, 0}},
        {"{1,,3}", {1, 0, 3, 0}},
        {"{99999999999,-99999999999}", {INT32_MAX, INT32_MIN, 0, 0}},
    };
    for (const auto& c : cases) {
        IntList<4> list{};
        EXPECT_EQ(ParseIntList(c.value, list), 1) << c.value;
        for (std::size_t i = 0; i < c.ints.size(); ++i) {
            EXPECT_EQ(list[i], c.ints[i]) << c.value << " entry " << i;
        }
    }
}

TEST(ListSyntaxTest, EntriesBeyondTheCapacityAreDropped) {
    std::string value = "{";
    for (int i = 0; i < 40; ++i) {
        // Entry i is the number i, and the last one, 39, closes the list.
        value += std::to_string(i) + (i < 39 ? "," : "}");
    }
    IntList<16> ints{};
    TextList<16> texts;
    EXPECT_EQ(ParseIntList(value, ints), 1);
    EXPECT_EQ(ParseTextList(value, texts), 1);
    // The last slot holds its own entry, 15, so the surplus entries did not overwrite it.
    EXPECT_EQ(ints[15], 15);
    EXPECT_EQ(texts[15], "15");
}

TEST(LoadProfilesTest, ReadsEverySectionInFileOrderAndRemovesTheCopy) {
    TempDir dir;
    // The lines end in \r\n, and the exact comparisons below would fail if a \r stayed in a value.
    const LoadedDb db = Load(dir,
                             "[First]\r\n"
                             "profile_shortname=generic-avi\r\n"
                             "file_extname=.avi\r\n"
                             "video_quality={High,Normal,Low}\r\n"
                             "video_bitrate={768,512, 384}\r\n"
                             "video_size={Source,320x240,Custom}\r\n"
                             "video_width={0,320,1}\r\n"
                             "flag_psp=yes\r\n"
                             "flag_onlyaudio=yesterday\r\n"
                             "command1=-ovc lavc __output_format__\r\n"
                             "[Second]\r\nflag_psp=Yes\r\n"
                             "[Third]\r\nvideo_codec=\r\n");
    ASSERT_EQ(db.ok, 1) << db.error;
    EXPECT_FALSE(db.copyLeft);
    ASSERT_EQ(db.table.count(), 3);
    EXPECT_EQ(db.table.names, (std::vector<std::string>{"First", "Second", "Third"}));
    // An index past the end gives a null pointer, so callers can test for it instead of checking
    // the count first.
    EXPECT_EQ(db.table.at(3), nullptr);
    const ProfileRecord& r = *db.table.at(0);
    EXPECT_EQ(r.name, "First");
    EXPECT_EQ(r.profile_shortname, "generic-avi");
    EXPECT_EQ(r.file_extname, ".avi");
    EXPECT_EQ(ListLength(r.video_quality), 3);
    EXPECT_EQ(r.video_bitrate[2], 384);
    EXPECT_EQ(r.video_width[0], 0);
    EXPECT_EQ(r.video_width[2], 1);
    EXPECT_EQ(r.video_size[2], "Custom");
    EXPECT_EQ(r.flag_psp, 1);
    // "yesterday" counts as set because it begins with "yes", while "Yes" in the second section
    // does not: the test is for a lower-case start.
    EXPECT_EQ(r.flag_onlyaudio, 1);
    EXPECT_EQ(r.command1, "-ovc lavc __output_format__");
    EXPECT_EQ(db.table.at(1)->flag_psp, 0);
    // A value without a brace leaves the list empty.
    EXPECT_EQ(ListLength(db.table.at(2)->video_codec), 0);
}

TEST(LoadProfilesTest, StopsAtSixtyFourProfiles) {
    TempDir dir;
    std::string text;
    // One more than the limit: P0 to P63 are kept and P64 is dropped without an error.
    for (int i = 0; i < 65; ++i) {
        text += "[P" + std::to_string(i) + "]\nfile_extname=.e" + std::to_string(i) + "\n";
    }
    const LoadedDb db = Load(dir, text);
    ASSERT_EQ(db.ok, 1);
    ASSERT_EQ(db.table.count(), 64);
    EXPECT_EQ(db.table.names.back(), "P63");
    EXPECT_EQ(db.table.at(63)->file_extname, ".e63");
}

TEST(LoadProfilesTest, HostileDatabasesAreAnswered) {
    // These values run past the limits checked below: 5000 characters against 31, 11 against 7,
    // 100000 against 1023 and 400 against 255. The size list has 200 entries of 50 characters
    // against 31.
    std::string huge = "[Big]\nprofile_shortname=" + std::string(5000, 's') +
                       "\nfile_extname=.abcdefghij\ncommand1=" + std::string(100000, 'c') +
                       "\njoincmd=" + std::string(400, 'j') + "\nvideo_size={";
    for (int i = 0; i < 200; ++i) {
        huge += std::string(50, 'x') + ",";
    }
    huge += "}\n";
    std::string random;
    // A fixed seed gives the same bytes on every run, so a failure can be repeated. Unsigned
    // arithmetic wraps by definition, and bits 16 to 23 become the next byte.
    uint32_t seed = 12345;
    for (int i = 0; i < 20000; ++i) {
        seed = seed * 1103515245u + 12345u;
        random += static_cast<char>(seed >> 16);
    }
    const std::string full = "[One]\nvideo_quality={High,Low}\n[Two]\ncommand1=-ovc copy\n";

    struct Case {
        const char* what;
        std::string text;
    } cases[] = {
        {"empty", ""},
        {"random bytes", random},
        {"truncated", full.substr(0, full.size() - 9)},
        {"oversized fields", huge},
        {"no trailing newline", "[Only]\nfile_extname=.mp4"},
    };
    for (const auto& c : cases) {
        TempDir dir;
        const LoadedDb db = Load(dir, c.text);
        // Damage is no reason to fail: the load succeeds and the limits are checked on whatever
        // was read.
        ASSERT_EQ(db.ok, 1) << c.what;
        ASSERT_GE(db.table.count(), 1) << c.what;
        ASSERT_LE(db.table.count(), 64) << c.what;
        for (const auto& r : db.table.records) {
            EXPECT_LE(r.name.size(), 255u) << c.what;
            EXPECT_LE(r.profile_shortname.size(), 31u) << c.what;
            EXPECT_LE(r.file_extname.size(), 7u) << c.what;
            EXPECT_LE(r.command1.size(), 1023u) << c.what;
            EXPECT_LE(r.joincmd.size(), 255u) << c.what;
            for (const auto& slot : r.video_size) {
                EXPECT_LE(slot.size(), 31u) << c.what;
            }
        }
    }
}

TEST(LoadProfilesTest, EdgeShapesOfTheDatabase) {
    {
        TempDir dir;
        const LoadedDb db = Load(dir, "");
        ASSERT_EQ(db.table.count(), 1);  // one nameless profile, never an empty table
        EXPECT_EQ(db.table.at(0)->name, "");
    }
    {
        TempDir dir;
        // Neither the list nor the last line is closed, yet "Low" must still arrive.
        const LoadedDb db = Load(dir, "[Two]\ncommand1=-ovc copy\n[One]\nvideo_quality={High,Low");
        ASSERT_EQ(db.table.count(), 2);
        EXPECT_EQ(db.table.at(1)->video_quality[1], "Low");
    }
    {
        TempDir dir;
        const LoadedDb db = Load(dir, "[Big]\nfile_extname=.abcdefghij\n");
        // Cut to seven characters, the dot included.
        EXPECT_EQ(db.table.at(0)->file_extname, ".abcdef");
    }
}

TEST(LoadProfilesTest, UnreadableDatabaseOrUnwritableCopyFails) {
    TempDir dir;
    ProfileTable table;
    std::string error;
    EXPECT_EQ(LoadProfiles(dir / "dsp_data.dll", dir / "dsp_datas.bin", table, &error), 0);
    // rfind with position 0 matches at the start of the text or not at all, so this is a prefix
    // test. It leaves the system's reason open.
    EXPECT_EQ(error.rfind("cannot open in-file.\n" + dir / "dsp_data.dll" + ": ", 0), 0u) << error;
    // With a readable database in place, the next failure can only come from the copy, whose
    // folder "gone" does not exist.
    WriteFile(dir / "dsp_data.dll", Scrambled("[A]\n"));
    EXPECT_EQ(LoadProfiles(dir / "dsp_data.dll", dir / "gone/dsp_datas.bin", table, &error), 0);
    EXPECT_EQ(error.rfind("cannot open or create out-file.\n" + dir / "gone/dsp_datas.bin", 0), 0u)
        << error;
}

// A database replaced by something that is no file, or is far too large, is refused before it
// is read: a folder threw, a pipe hung in open(), /dev/zero grew until memory ran out.
TEST(LoadProfilesTest, OnlyARegularFileOfSaneSizeIsRead) {
    TempDir dir;
    ASSERT_TRUE(MakeFolderPath(dir / "folder"));
    ASSERT_EQ(::mkfifo((dir / "fifo").c_str(), 0600), 0);
    // The link is followed to the device behind it, so the reason given is the one for the target.
    ASSERT_EQ(::symlink("/dev/zero", (dir / "zero").c_str()), 0);
    WriteFile(dir / "big", "");
    // truncate sets the length without writing data, so a file one byte over the limit costs next
    // to no disk space.
    ASSERT_EQ(::truncate((dir / "big").c_str(), static_cast<off_t>(kReadLimitBytes) + 1), 0);
    const struct {
        const char* name;
        const char* reason;
    } cases[] = {
        {"folder", "is a folder"},
        {"fifo", "is not a regular file"},
        {"zero", "is not a regular file"},
        {"big", "is too large"},
    };
    for (const auto& c : cases) {
        ProfileTable table;
        std::string error;
        EXPECT_EQ(LoadProfiles(dir / c.name, dir / "copy.bin", table, &error), 0) << c.name;
        EXPECT_EQ(
            error.rfind(std::string("cannot open in-file.\n") + dir / c.name + ": " + c.reason, 0),
            0u)
            << error;
        // The input is refused before the output is created, so not even an empty copy appears.
        EXPECT_FALSE(FileExists(dir / "copy.bin")) << c.name;
    }
}

TEST(LoadUsableProfilesTest, ADatabaseWithoutAUsableProfileIsNamed) {
    std::string random;
    uint32_t seed = 777;
    for (int i = 0; i < 5000; ++i) {
        seed = seed * 1103515245u + 12345u;
        random += static_cast<char>(seed >> 16);
    }
    const struct {
        const char* what;
        std::string text;
        bool usable;
    } cases[] = {
        {"empty", "", false},
        {"random bytes", random, false},
        {"no command", "[Only]\nfile_extname=.mp4\n", false},
        {"empty command", "[Only]\ncommand1=\n", false},
        {"no name", "[]\ncommand1=-ovc copy\n", false},
        {"one usable among bad", "[Bad]\nx=1\n[Good]\ncommand1=-ovc copy\n", true},
    };
    for (const auto& c : cases) {
        TempDir dir;
        WriteFile(dir / "dsp_data.dll", Scrambled(c.text));
        ProfileTable table;
        std::string error;
        const int ok = LoadUsableProfiles(dir / "dsp_data.dll", dir / "copy.bin", table, &error);
        EXPECT_EQ(ok, c.usable ? 1 : 0) << c.what;
        if (c.usable) {
            // The bad profile stays in the table next to the good one; the check judges the
            // database as a whole and does not filter it.
            EXPECT_EQ(table.count(), 2) << c.what;
        } else {
            EXPECT_EQ(error, dir / "dsp_data.dll" +
                                 ": holds no usable profile (none has a name and a command)\n")
                << c.what;
            // On failure the table is left empty, so a caller cannot go on with unusable profiles.
            EXPECT_EQ(table.count(), 0) << c.what;
        }
        EXPECT_FALSE(FileExists(dir / "copy.bin")) << c.what;
    }
}

TEST(ReadSectionNamesTest, FileOrderAndTheEmptyFile) {
    TempDir dir;
    WriteFile(dir / "a.ini", "[b]\nx=1\n[A]\n[c]\n");
    // The old entry must be gone afterwards: the names are replaced, not appended to.
    std::vector<std::string> names{"stale"};
    EXPECT_EQ(ReadSectionNames(names, dir / "a.ini"), 3);
    // File order, neither sorted nor folded in case: "b" stays before "A".
    EXPECT_EQ(names, (std::vector<std::string>{"b", "A", "c"}));
    WriteFile(dir / "empty.ini", "");
    // An empty file counts as one section with an empty name, which matches the single nameless
    // profile that an empty database gives.
    EXPECT_EQ(ReadSectionNames(names, dir / "empty.ini"), 1);
    EXPECT_EQ(names, std::vector<std::string>{""});
}

}  // namespace
