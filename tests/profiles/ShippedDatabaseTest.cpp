#include <gtest/gtest.h>

#include <cstdlib>
#include <regex>
#include <set>
#include <string>

#include "profiles/ProfileDatabase.h"
#include "support/TempDir.h"

namespace {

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
    EXPECT_GE(ListLength(avi->video_codec), 2);
    EXPECT_FALSE(avi->command2.empty());
}

TEST(ShippedDatabaseTest, TemplatesUseOnlyKnownPlaceholdersAndListsFitTheirSlots) {
    const std::set<std::string> known = {
        "__video_codec__", "__video_bitrate__", "__audio_bitrate__", "__vqscale__",
        "__audio_codec__", "__audio_sample__",  "__volume__",        "__video_aspect__",
        "__video_frame__", "__video_size__",    "__output_format__"};
    const std::regex placeholder("__[a-z_]+?__");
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
            const bool keep = r.video_width[static_cast<std::size_t>(i)] == 0;
            EXPECT_EQ(keep, r.video_height[static_cast<std::size_t>(i)] == 0) << r.name << " " << i;
        }
        if (IsDiscProfile(r.profile_shortname)) {
            EXPECT_EQ(ListLength(r.video_tvtype), 2) << r.name;
            EXPECT_GE(ListLength(r.video_size), ListLength(r.video_tvtype)) << r.name;
            EXPECT_GE(ListLength(r.video_frame), ListLength(r.video_tvtype)) << r.name;
        }
    }
}

}  // namespace
