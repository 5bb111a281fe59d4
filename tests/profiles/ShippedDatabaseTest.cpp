/*
 * Checks the shipped profile database itself, so a mistake in the data fails here before a user
 * meets it. LoadShipped reads it through the normal loader into a table, while ReadRaw unscrambles
 * it to text and splits it into sections and keys; one test compares the two to find values that
 * were cut or dropped on the way. The others check the loaded table against rules that the
 * remaining code depends on: list lengths, lists that line up by position, known placeholders, and
 * labels that agree with their numbers. PROGRAM_DIR must name the folder that holds the database.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <map>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "profiles/FormatGroups.h"
#include "profiles/ProfileDatabase.h"
#include "support/TempDir.h"

namespace {

std::string ShippedPath() {
    const char* programDir = std::getenv("PROGRAM_DIR");
    return std::string(programDir ? programDir : ".") + "/dsp_data.dll";
}

// Reads the database anew on each call and puts the loader's second file in a temporary folder. It
// uses EXPECT because the ASSERT macros work only in functions returning void; after a failure the
// caller still gets a table, possibly an empty one, and so has to check its count or cope with no
// records.
ProfileTable LoadShipped() {
    const char* programDir = std::getenv("PROGRAM_DIR");
    EXPECT_NE(programDir, nullptr);
    TempDir dir;
    ProfileTable table;
    std::string error;
    EXPECT_EQ(LoadProfiles(std::string(programDir ? programDir : ".") + "/dsp_data.dll",
                           dir / "dsp_datas.bin", table, &error),
              1)
        << error;
    return table;
}

// Gives the first match in file order, or null. The pointer leads into the table passed in, so the
// caller has to keep that table in a variable. Lambdas without captures convert to the plain
// function pointer taken here.
const ProfileRecord* FindByClass(const ProfileTable& t, bool (*wanted)(const std::string&)) {
    for (const auto& r : t.records) {
        if (wanted(r.profile_shortname)) {
            return &r;
        }
    }
    return nullptr;
}

TEST(ShippedDatabaseTest, CoversEveryProfileClass) {
    const ProfileTable t = LoadShipped();
    ASSERT_GE(t.count(), 8);
    struct Wanted {
        const char* what;
        // The AVI row has to stay first, since its predicate is used again after the loop. Rows
        // that exclude a second class do so to keep a more special profile from standing in for
        // the plain one: without it an SVCD image could pass for the VCD image, or a disc for the
        // MPEG file.
        bool (*match)(const std::string&);
    } wanted[] = {
        {"AVI", [](const std::string& s) { return IsAviProfile(s); }},
        {"MPEG file",
         [](const std::string& s) { return HasClass(s, "mpeg") && !IsDiscProfile(s); }},
        {"MP4", [](const std::string& s) { return HasClass(s, "mp4"); }},
        {"keep format", [](const std::string& s) { return IsKeepFormatProfile(s); }},
        {"VCD disc",
         [](const std::string& s) { return HasClass(s, "vcd") && !IsDiscImageProfile(s); }},
        {"DVD disc",
         [](const std::string& s) { return HasClass(s, "dvd") && !IsDiscImageProfile(s); }},
        {"VCD image",
         [](const std::string& s) { return IsVcdImageProfile(s) && !IsSvcdImageProfile(s); }},
        {"SVCD image", [](const std::string& s) { return IsSvcdImageProfile(s); }},
        {"DVD image", [](const std::string& s) { return IsDvdImageProfile(s); }},
    };
    for (const auto& w : wanted) {
        EXPECT_NE(FindByClass(t, w.match), nullptr) << w.what;
    }
    const ProfileRecord* avi = FindByClass(t, wanted[0].match);
    ASSERT_NE(avi, nullptr);
    // An AVI profile's second codec uses the second template, so both have to be there.
    EXPECT_GE(ListLength(avi->video_codec), 2);
    EXPECT_FALSE(avi->command2.empty());
}

TEST(ShippedDatabaseTest, TemplatesUseOnlyKnownPlaceholdersAndListsFitTheirSlots) {
    const std::set<std::string> known = {
        "__video_codec__", "__video_bitrate__", "__audio_bitrate__", "__vqscale__",
        "__audio_codec__", "__audio_sample__",  "__volume__",        "__video_aspect__",
        "__video_frame__", "__video_size__",    "__output_format__"};
    // The underscore is part of the allowed characters, so the match must be the shortest one.
    // With a greedy match "__video_size____volume__" would count as one unknown placeholder
    // instead of two known ones.
    const std::regex placeholder("__[a-z_]+?__");
    // The loop binds to a member of the temporary table, which keeps the whole table alive until
    // the loop ends.
    for (const auto& r : LoadShipped().records) {
        EXPECT_FALSE(r.command1.empty()) << r.name;
        EXPECT_FALSE(r.file_extname.empty()) << r.name;
        for (const std::string* cmd : {&r.command1, &r.command2, &r.joincmd}) {
            for (std::sregex_iterator it(cmd->begin(), cmd->end(), placeholder), end; it != end;
                 ++it) {
                EXPECT_TRUE(known.count(it->str())) << r.name << ": " << it->str();
            }
        }
        // Every list must keep an empty slot to end it, and parallel lists must line up.
        EXPECT_LT(ListLength(r.video_size), 64) << r.name;
        EXPECT_LT(ListLength(r.video_quality), 16) << r.name;
        EXPECT_LT(ListLength(r.audio_quality), 32) << r.name;
        for (int i = 0; i < ListLength(r.video_size); ++i) {
            // A zero on one side only would be taken as the source's size and still carry the
            // other number, so both sides must be zero or neither.
            const bool keep = r.video_width[static_cast<std::size_t>(i)] == 0;
            EXPECT_EQ(keep, r.video_height[static_cast<std::size_t>(i)] == 0) << r.name << " " << i;
        }
        if (IsDiscProfile(r.profile_shortname)) {
            EXPECT_EQ(ListLength(r.video_tvtype), 2) << r.name;
            // The first entries of the size and frame lists stand in TV-type order, so each TV
            // type needs one at its own position.
            EXPECT_GE(ListLength(r.video_size), ListLength(r.video_tvtype)) << r.name;
            EXPECT_GE(ListLength(r.video_frame), ListLength(r.video_tvtype)) << r.name;
        }
    }
}

// The readable database as shipped: sections in file order, each with its keys and raw values.
struct RawSection {
    std::string name;
    // A list of pairs instead of a map keeps a key that is given twice, which the capacity test
    // has to be able to see.
    std::vector<std::pair<std::string, std::string>> keys;
};
// Splits the text by simple rules of its own instead of using the loader, so that its result can
// serve as an independent check on what the loader returns.
std::vector<RawSection> ReadRaw() {
    TempDir dir;
    std::string error;
    EXPECT_EQ(Unscramble(ShippedPath(), kProfileKey, dir / "raw.ini", &error), 1) << error;
    std::istringstream in(ReadFile(dir / "raw.ini"));
    std::vector<RawSection> sections;
    for (std::string line; std::getline(in, line);) {
        if (!line.empty() && line.back() == '\r') {
            line.pop_back();
        }
        if (line.empty() || line[0] == ';') {
            continue;
        }
        if (line[0] == '[') {
            EXPECT_EQ(line.back(), ']') << line;
            sections.push_back({line.substr(1, line.size() - 2), {}});
            continue;
        }
        // The first equals sign ends the key; later ones belong to the value, as in a template
        // with "aspect=" in it.
        const std::size_t eq = line.find('=');
        EXPECT_NE(eq, std::string::npos) << line;
        EXPECT_FALSE(sections.empty()) << line;
        // A failed EXPECT does not stop the function, so the conditions are tested again before
        // the last section is used.
        if (eq != std::string::npos && !sections.empty()) {
            sections.back().keys.emplace_back(line.substr(0, eq), line.substr(eq + 1));
        }
    }
    return sections;
}

// The split gives views into the value's text; they are copied into strings here so that the
// result does not depend on how long that text lives.
std::vector<std::string> Entries(const std::string& value) {
    std::vector<std::string_view> views;
    EXPECT_TRUE(SplitListValue(value, &views)) << value;
    return {views.begin(), views.end()};
}

// The texts as they are read back, by key.
std::map<std::string, std::string> PlainFields(const ProfileRecord& r) {
    // Only the fields that the record keeps as one text are listed. Keys without an entry here,
    // such as the flags, are checked in their raw form alone.
    return {{"profile_shortname", r.profile_shortname},
            {"file_extname", r.file_extname},
            {"command1", r.command1},
            {"command2", r.command2},
            {"joincmd", r.joincmd}};
}

TEST(ShippedDatabaseTest, EveryValueFitsItsCapacityAndNoListFillsItsSlots) {
    // key -> capacity: characters for plain texts, slots for lists; text lists are marked.
    struct Field {
        std::size_t capacity;
        bool list, text;
    };
    const std::map<std::string, Field> fields = {
        {"profile_shortname", {31, false, true}}, {"file_extname", {7, false, true}},
        {"command1", {1023, false, true}},        {"command2", {1023, false, true}},
        {"joincmd", {255, false, true}},          {"flag_onlyaudio", {3, false, true}},
        {"flag_psp", {3, false, true}},           {"video_codec", {16, true, true}},
        {"video_quality", {16, true, true}},      {"video_bitrate", {16, true, false}},
        {"video_qscale", {16, true, false}},      {"video_size", {64, true, true}},
        {"video_width", {64, true, false}},       {"video_height", {64, true, false}},
        {"video_frame", {16, true, true}},        {"video_aspect", {8, true, true}},
        {"video_tvtype", {8, true, true}},        {"audio_codec", {16, true, true}},
        {"audio_quality", {32, true, true}},      {"audio_bitrate", {32, true, false}},
        {"audio_sample", {16, true, true}},
    };
    const std::vector<RawSection> sections = ReadRaw();
    ASSERT_GT(sections.size(), 0u);
    // A full table is allowed here, whereas a list must stay below its number of slots.
    EXPECT_LE(sections.size(), static_cast<std::size_t>(ProfileTable::kCapacity));
    const ProfileTable table = LoadShipped();
    // Equal counts are needed before going on, as each section is paired with the record at the
    // same index.
    ASSERT_EQ(table.count(), static_cast<int>(sections.size()));
    std::set<std::string> names;
    for (const RawSection& section : sections) {
        SCOPED_TRACE(section.name);
        EXPECT_LE(section.name.size(), ProfileRecord::kNameChars);
        EXPECT_TRUE(names.insert(section.name).second) << "two sections of one name";
        // The index comes from the section's address within the vector, which works only because
        // the loop variable is a reference; a copy would have an unrelated address.
        const ProfileRecord& record =
            table.records[static_cast<std::size_t>(&section - sections.data())];
        EXPECT_EQ(record.name, section.name);
        const std::map<std::string, std::string> readBack = PlainFields(record);
        // Holds the number of entries for each key that was met, 0 for plain texts. Whether a key
        // is present at all matters too: it reveals repeated keys here and decides below which
        // lists are compared.
        std::map<std::string, std::size_t> counts;
        for (const auto& [key, value] : section.keys) {
            SCOPED_TRACE(key);
            const auto field = fields.find(key);
            ASSERT_NE(field, fields.end()) << "unknown key";
            EXPECT_TRUE(counts.emplace(key, 0).second) << "key given twice";
            EXPECT_EQ(value.find_first_of("\"\t"), std::string::npos);
            if (!field->second.list) {
                EXPECT_LE(value.size(), field->second.capacity);
                if (readBack.count(key) != 0) {
                    EXPECT_EQ(readBack.at(key), value) << "cut when read back";
                }
                continue;
            }
            EXPECT_LT(value.size(), 2048u);
            EXPECT_EQ(value.front(), '{');
            EXPECT_EQ(value.back(), '}');
            const std::vector<std::string> entries = Entries(value);
            counts[key] = entries.size();
            // A list of 16 slots may have 15 entries at most, because readers find its end at the
            // first empty slot.
            EXPECT_LT(entries.size(), field->second.capacity) << "no empty slot ends the list";
            for (const std::string& e : entries) {
                EXPECT_FALSE(e.empty()) << value;
                // The test for an empty entry is repeated because the check above lets the loop go
                // on, and an empty string has no first or last character to read.
                EXPECT_FALSE(!e.empty() && (e.front() == ' ' || e.back() == ' ')) << value;
                if (field->second.text) {
                    EXPECT_LE(e.size(), kTextSlotChars) << e;
                } else {
                    // Turning the number back into text must give the same characters, so "007",
                    // "+5" or "12k" fail even if a number can be read from them.
                    EXPECT_EQ(std::to_string(ListIntValue(e)), e) << "not a plain number";
                }
            }
        }
        for (const char* flag : {"flag_onlyaudio", "flag_psp"}) {
            for (const auto& [key, value] : section.keys) {
                if (key == flag) {
                    // A flag is switched off by leaving its key out, so "yes" is the only value
                    // accepted when the key is there.
                    EXPECT_EQ(value, "yes") << flag;
                }
            }
        }
        // A number list that is given lines up with its names entry for entry; sizes need both.
        const std::vector<std::vector<const char*>> parallel = {
            {"video_quality", "video_bitrate", "video_qscale"},
            {"video_size", "video_width", "video_height"},
            {"audio_quality", "audio_bitrate"},
        };
        for (const auto& group : parallel) {
            for (std::size_t k = 1; k < group.size(); ++k) {
                if (counts.count(group[k]) != 0) {
                    EXPECT_EQ(counts[group[k]], counts[group[0]]) << group[k];
                }
            }
        }
        // In a map count is 0 or 1, so this asks that both keys are given or neither. The loop
        // above accepts a missing number list, which is fine for a bitrate but not for a size.
        EXPECT_EQ(counts.count("video_width"), counts.count("video_size"));
        EXPECT_EQ(counts.count("video_height"), counts.count("video_size"));
    }
}

TEST(ShippedDatabaseTest, EachProfileFallsUnderExactlyOneGroupItsShortNameBeginsWith) {
    for (const auto& r : LoadShipped().records) {
        std::vector<std::string_view> prefixes;
        for (const FormatGroup& g : kFormatGroups) {
            if (HasClass(r.profile_shortname, g.prefix)) {
                prefixes.push_back(g.prefix);
            }
        }
        // The first prefix is read in the next line, so an empty list has to end the test here.
        ASSERT_EQ(prefixes.size(), 1u) << r.profile_shortname;
        // HasClass does not show where in the name the class was found. Searching backwards from
        // position 0 can match only at the very start, which settles that.
        EXPECT_EQ(r.profile_shortname.rfind(prefixes[0], 0), 0u) << r.profile_shortname;
    }
}

// The lists' texts must say what their numbers do.
TEST(ShippedDatabaseTest, EntriesSayWhatTheirNumbersDo) {
    for (const auto& r : LoadShipped().records) {
        SCOPED_TRACE(r.name);
        const bool disc = IsDiscProfile(r.profile_shortname);
        const bool keep = IsKeepFormatProfile(r.profile_shortname);
        EXPECT_EQ(r.file_extname.front(), '.');
        for (int i = 0; i < ListLength(r.video_size); ++i) {
            const std::string& label = r.video_size[static_cast<std::size_t>(i)];
            const int w = r.video_width[static_cast<std::size_t>(i)];
            const int h = r.video_height[static_cast<std::size_t>(i)];
            if (label == "Source") {
                EXPECT_EQ(w, 0);
                EXPECT_EQ(h, 0);
                // A disc has a fixed set of frame sizes and never takes the source's.
                EXPECT_FALSE(disc);
            } else if (label.rfind("Custom", 0) == 0) {
                EXPECT_EQ(i, 1) << "the panel opens the dialog for position 1 only";
                EXPECT_EQ(w, 1);
                EXPECT_EQ(h, 1);
            } else {
                // The label is rebuilt from the numbers, so "320x240" passes only with a width of
                // 320 and a height of 240 at the same position.
                EXPECT_EQ(label, std::to_string(w) + "x" + std::to_string(h));
                EXPECT_GE(w, 16);
                EXPECT_GE(h, 16);
                // The two remainders add up to 0 only if both sides are even.
                EXPECT_EQ(w % 2 + h % 2, 0) << label << ": 4:2:0 wants even sizes";
            }
        }
        for (int i = 0; i < ListLength(r.video_frame); ++i) {
            const std::string& label = r.video_frame[static_cast<std::size_t>(i)];
            char* end = nullptr;
            const double v = std::strtod(label.c_str(), &end);
            // The whole label has to be the number: for "25 fps" reading stops at the blank, so it
            // fails. A label without a number gives 0 and fails the lower bound.
            EXPECT_TRUE(label == "Source" || (*end == '\0' && v > 1 && v <= 60)) << label;
            EXPECT_FALSE(disc && label == "Source");
        }
        for (int i = 0; i < ListLength(r.video_aspect); ++i) {
            const std::string& label = r.video_aspect[static_cast<std::size_t>(i)];
            EXPECT_TRUE(label == "Auto" || HasClass(label, "4:3") || HasClass(label, "16:9"))
                << label;
        }
        for (int i = 0; i < ListLength(r.audio_sample); ++i) {
            const std::string& label = r.audio_sample[static_cast<std::size_t>(i)];
            // Five characters are enough for the highest rate allowed. "44100 Hz" gives 44100, and
            // "8000 Hz" gives "8000 ", where reading stops at the blank. A label without digits
            // gives 0, which the range below rejects.
            const int rate = std::atoi(label.substr(0, 5).c_str());
            EXPECT_TRUE((keep && label == "Same as source") ||
                        (label == std::to_string(rate) + " Hz" && rate >= 8000 && rate <= 48000))
                << label;
        }
        // The condition on keep skips the whole loop for profiles that keep the source's format,
        // as their quality entries need not name a bitrate. Elsewhere an entry of 192 must read
        // "192 kbps".
        for (int i = 0; i < ListLength(r.audio_quality) && !keep; ++i) {
            const int kbit = r.audio_bitrate[static_cast<std::size_t>(i)];
            EXPECT_EQ(r.audio_quality[static_cast<std::size_t>(i)], std::to_string(kbit) + " kbps");
        }
        for (int i = 0; i < ListLength(r.video_quality) && !keep; ++i) {
            EXPECT_GT(r.video_bitrate[static_cast<std::size_t>(i)], 0);
            EXPECT_GT(r.video_qscale[static_cast<std::size_t>(i)], 0);
        }
        if (disc) {
            // In TV-type order: NTSC first, PAL second.
            EXPECT_EQ(r.video_tvtype[0], "NTSC");
            EXPECT_EQ(r.video_tvtype[1], "PAL");
            EXPECT_EQ(r.video_frame[0], "29.97");
            EXPECT_EQ(r.video_frame[1], "25");
            // NTSC pictures have 480 lines and PAL pictures 576; the other value in each pair is
            // half of that, for discs with a smaller picture.
            EXPECT_TRUE(r.video_height[0] == 240 || r.video_height[0] == 480) << r.video_size[0];
            EXPECT_TRUE(r.video_height[1] == 288 || r.video_height[1] == 576) << r.video_size[1];
            // With equal widths a change of TV type alters only the height and the frame rate.
            EXPECT_EQ(r.video_width[0], r.video_width[1]);
            // A disc takes its second template for the second TV type, so PAL would have no
            // command without it.
            EXPECT_FALSE(r.command2.empty());
        } else {
            EXPECT_EQ(ListLength(r.video_tvtype), 0);
        }
        if (!keep) {
            // A stored position that is out of range falls back to 0, so each of these lists needs
            // at least a first entry. Profiles that keep the source's format are exempt, as they
            // may offer nothing to choose.
            EXPECT_GE(ListLength(r.video_codec), 1);
            EXPECT_GE(ListLength(r.audio_codec), 1);
            EXPECT_GE(ListLength(r.video_quality), 1);
            EXPECT_GE(ListLength(r.audio_quality), 1);
            EXPECT_GE(ListLength(r.audio_sample), 1);
            EXPECT_FALSE(r.joincmd.empty());
        }
    }
}

}  // namespace
