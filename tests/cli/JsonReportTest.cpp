/*
 * Builds report text for finished files and for a profile table, then parses it back with
 * nlohmann::json, so the checks rest on values and not on spacing or key order.
 */
#include "cli/JsonReport.h"

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

namespace {

TEST(JsonReport, AFinishedFileIsOneObjectOnOneLine) {
    const std::string text = JsonReport::Result({"/m/a \"b\".avi", "/o/a.mp4", "OK", "", 12.345});
    // The first line break found is also the last character, so the text ends in one and has none
    // before it.
    ASSERT_EQ(text.find('\n'), text.size() - 1);
    const auto j = nlohmann::json::parse(text);
    EXPECT_EQ(j["source"], "/m/a \"b\".avi");
    EXPECT_EQ(j["output"], "/o/a.mp4");
    EXPECT_EQ(j["status"], "OK");
    EXPECT_TRUE(j["reason"].is_null());
    // 12.345 comes back as 12.3: the report carries one decimal.
    EXPECT_DOUBLE_EQ(j["seconds"].get<double>(), 12.3);

    const auto refused =
        nlohmann::json::parse(JsonReport::Result({"/m/x.avi", "", "refused", "No such file", 0}));
    // An empty output becomes null, as an empty reason does above.
    EXPECT_TRUE(refused["output"].is_null());
    EXPECT_EQ(refused["reason"], "No such file");
}

TEST(JsonReport, NamesThatAreNotUtf8StillGiveJson) {
    const std::string text = JsonReport::Result({"/m/\xff\xfe.avi\n", "", "Fail", "", 1});
    const auto j = nlohmann::json::parse(text);
    // The bytes FF and FE each turn into their own U+FFFD (EF BF BD), while the line break in the
    // name survives.
    EXPECT_EQ(j["source"], "/m/\xEF\xBF\xBD\xEF\xBF\xBD.avi\n");
}

TEST(JsonReport, ProfilesWithTheirLists) {
    ProfileTable table;
    ProfileRecord p;
    p.name = "MP4 - MPEG-4 Video (*.mp4)";
    p.profile_shortname = "generic-mp4";
    p.file_extname = "mp4";
    p.video_codec = {"mpeg4", "h264"};
    p.video_size = {"320x240", "Custom"};
    p.video_width = {320, 0};
    p.video_height = {240, 0};
    p.audio_sample = {"44100", "48000"};
    table.records.push_back(p);
    const auto j = nlohmann::json::parse(JsonReport::Profiles(table));
    ASSERT_EQ(j.size(), 1u);
    EXPECT_EQ(j[0]["shortName"], "generic-mp4");
    EXPECT_EQ(j[0]["name"], p.name);
    EXPECT_EQ(j[0]["group"], "Generic");
    EXPECT_EQ(j[0]["videoCodecs"], nlohmann::json({"mpeg4", "h264"}));
    EXPECT_EQ(j[0]["sizes"][0]["width"], 320);
    EXPECT_EQ(j[0]["sizes"][1]["entry"], "Custom");
    EXPECT_EQ(j[0]["sampleRates"], nlohmann::json({"44100", "48000"}));
    // A list left empty stays an array and does not become null.
    EXPECT_EQ(j[0]["tvTypes"], nlohmann::json::array());
}

}  // namespace
