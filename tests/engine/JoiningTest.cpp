/*
 * Checks when checked rows may be joined without re-encoding and which option string a join gets
 * for each kind of profile. Rows is a list of items and check marks behind the batch's window
 * interface; CheckJoinCompatibility reads it and has the prompter show a message when items
 * differ, while JoinOptions works from the profile, the codec choice and the extension alone.
 */
#include "engine/Joining.h"

#include <gtest/gtest.h>

#include <vector>

#include "engine/ConversionBatch.h"
#include "support/FakePrompter.h"

namespace {

struct Rows : BatchWindow {
    std::vector<SourceItem> items;
    std::vector<bool> checked;
    void CommitPanel() override {}
    int ValidateDiscLabel() override { return 1; }
    int PrepareOutputAndTemp(std::string&, FolderLock&) override { return 1; }
    std::string OutputFolder() override { return "/out/"; }
    int RowCount() override { return static_cast<int>(items.size()); }
    bool IsChecked(int row) override { return checked[static_cast<std::size_t>(row)]; }
    void SetChecked(int row, bool c) override { checked[static_cast<std::size_t>(row)] = c; }
    void SetStatus(int, const std::string&) override {}
    // Points into items, so it holds only while the vector is not resized.
    const SourceItem* Item(int row) override { return &items[static_cast<std::size_t>(row)]; }
    void ShowBusy(bool) override {}
    void SetHotRow(int) override {}
    void UpdateTotals() override {}
};

SourceItem Clip(int w, int h, int rate, const char* vcodec, const char* acodec) {
    SourceItem item;
    item.width = w;
    item.height = h;
    item.sampleRate = rate;
    item.videoCodec = vcodec;
    item.audioCodec = acodec;
    // Frame rate and channels are fixed so that a case can change one property at a time through
    // WithRate or WithChannels.
    item.frameRate = 25;
    item.channels = 2;
    return item;
}

SourceItem WithRate(SourceItem item, double rate) {
    item.frameRate = rate;
    return item;
}

SourceItem WithChannels(SourceItem item, int channels) {
    item.channels = channels;
    return item;
}

ProfileRecord Profile(const char* shortname) {
    ProfileRecord p;
    p.profile_shortname = shortname;
    // command1 and joincmd differ, so the result of JoinOptions shows which of them it used.
    p.command1 = "-ovc copy -oac copy __output_format__";
    p.joincmd = "-ovc lavc -oac lavc";
    return p;
}

// Each checked item has to agree in size, sample rate, codecs, frame rate and channels; codec
// names compare without case. A frame rate of 25.004 passes against 25, a difference of 0.004,
// while 15 does not.
TEST(JoiningTest, KeepFormatJoinsNeedAgreeingItems) {
    const SourceItem base = Clip(320, 240, 44100, "mpeg4", "mp3");
    const struct {
        const char* what;
        std::vector<SourceItem> items;
        std::vector<bool> checked;
        int ok;
    } cases[] = {
        {"same", {base, base, base}, {true, true, true}, 1},
        {"codec case aside", {base, Clip(320, 240, 44100, "MPEG4", "MP3")}, {true, true}, 1},
        {"other size", {base, Clip(640, 480, 44100, "mpeg4", "mp3")}, {true, true}, 0},
        {"other rate", {base, Clip(320, 240, 48000, "mpeg4", "mp3")}, {true, true}, 0},
        {"other codec", {base, Clip(320, 240, 44100, "h264", "mp3")}, {true, true}, 0},
        {"other frame rate", {base, WithRate(base, 15)}, {true, true}, 0},
        {"a frame rate within rounding", {base, WithRate(base, 25.004)}, {true, true}, 1},
        {"other channels", {base, WithChannels(base, 1)}, {true, true}, 0},
        {"unchecked one between is not compared",
         {base, Clip(640, 480, 48000, "h264", "aac"), base},
         {true, false, true},
         1},
    };
    for (const auto& c : cases) {
        Rows rows;
        rows.items = c.items;
        rows.checked = c.checked;
        FakePrompter prompter;
        EXPECT_EQ(CheckJoinCompatibility(Profile("generic-original"), rows, prompter, "T"), c.ok)
            << c.what;
        ASSERT_EQ(prompter.shown.size(), c.ok ? 0u : 1u) << c.what;
        if (!c.ok) {
            EXPECT_EQ(prompter.shown[0].text, kJoinIncompatible);
        }
        // Other profiles never compare.
        EXPECT_EQ(CheckJoinCompatibility(Profile("generic-mp4"), rows, prompter, "T"), 1);
    }
}

// generic-avi gets fixed stream-copy options whose fourcc follows video_codec (1 gives XVID, the
// default DX50), and generic-mp4 gets its joincmd. generic-original gets command1 with
// __output_format__ replaced by the container options, the format being the extension without its
// dot: .mp4 gives format=mp4.
TEST(JoiningTest, OptionsByProfile) {
    ProfileChoice xvid;
    xvid.video_codec = 1;
    const ProfileChoice dx50;
    EXPECT_EQ(JoinOptions(Profile("generic-avi"), dx50, ".avi"),
              "-oac copy -ovc copy -idx -noodml -ffourcc DX50");
    EXPECT_EQ(JoinOptions(Profile("generic-avi"), xvid, ".avi"),
              "-oac copy -ovc copy -idx -noodml -ffourcc XVID");
    EXPECT_EQ(JoinOptions(Profile("generic-mp4"), dx50, ".mp4"), "-ovc lavc -oac lavc");
    EXPECT_EQ(JoinOptions(Profile("generic-original"), dx50, ".mp4"),
              "-ovc copy -oac copy   -of lavf -lavfopts format=mp4");
}

}  // namespace
