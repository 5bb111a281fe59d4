/*
 * Runs the DVD and VCD/SVCD authoring steps with the real tools and judges them by reading the
 * finished discs back. A test selects a profile, puts numbered clips into the temporary folder,
 * calls the authoring step and then looks at its status, the messages and the image. The progress
 * total left by a DVD run is also fed to the progress display, to see what it makes of a zero.
 */
#include <gtest/gtest.h>

#include "AuthoringFixture.h"
#include "authoring/DvdAuthoring.h"
#include "authoring/VideoCdAuthoring.h"
#include "engine/EngineProgress.h"
#include "support/DiscImages.h"

namespace {

// A reading is 1000 ms after the one before, so time passes between progress calls without
// waiting.
struct FixedClock : TickClock {
    uint32_t now = 0;
    uint32_t TickMs() override { return now += 1000; }
};

struct TextView : ProgressView {
    // Starts outside the valid range, so a first progress call that sets no position is noticed.
    int pos = -1;
    std::string text;
    void SetProgressPos(int p) override { pos = p; }
    void SetRowStatus(int, const std::string&) override {}
    void SetProgressText(const std::string& t) override { text = t; }
    void SetElapsedText(const std::string&) override {}
};

// The real tools from the program folder.
class AuthoringEndToEndTest : public AuthoringFixture {
protected:
    void SetUp() override {
        AuthoringFixture::SetUp();
        c.programFolder = ProgramDir();
        // The blanks and the ampersand must survive both the tool's command line and the XML
        // description.
        c.outputFolder = temp / "Out & Folder/";
        c.tempFolder = c.outputFolder + "__tempFolder__/";
        // The base SetUp made its folders under the old paths, so this one has to be made again.
        ASSERT_TRUE(MakeFolderPath(c.tempFolder));
    }
};

TEST_F(AuthoringEndToEndTest, DvdTitlesBecomeADvdFolder) {
    SelectProfile("disc-dvdimg");
    globals.settings.DVDChapter = 1;
    ASSERT_TRUE(MakeDvdClip(c.tempFolder + "001.vob", false));
    ASSERT_TRUE(MakeDvdClip(c.tempFolder + "002.vob", false));
    // Takes the plain label, which is why the disc is expected in MyDisc_1.
    ASSERT_TRUE(MakeFolderPath(c.outputFolder + "MyDisc"));

    EXPECT_EQ(AuthorDvdImage(c), EngineBlock::kStatusOk) << window.prompter().shown.size();
    EXPECT_TRUE(Messages().empty());
    const std::string videoTs = c.outputFolder + "MyDisc_1/VIDEO_TS/";
    EXPECT_EQ(DvdTitleChapters(videoTs), (std::vector<int>{1, 1}));
    EXPECT_EQ(DvdFirstPlayFrameRate(videoTs), "30");
    EXPECT_TRUE(FolderExists(c.outputFolder + "MyDisc_1/AUDIO_TS"));
    EXPECT_EQ(progress.vobTotalMB, VobTotalMegabytes(c.tempFolder));
    EXPECT_FALSE(window.Values(1).empty());
    ASSERT_FALSE(window.Values(2).empty());
    EXPECT_EQ(window.Values(2).back(), 100);
}

TEST_F(AuthoringEndToEndTest, TinyTitlesShowASaneFigureForAVobTotalOfZero) {
    SelectProfile("disc-dvdimg");
    ASSERT_TRUE(MakeDvdClip(c.tempFolder + "001.vob", false, 0.5));
    EXPECT_EQ(AuthorDvdImage(c), EngineBlock::kStatusOk);
    // Holds the premise: a clip under one megabyte rounds down to 0, the divisor the loop below is
    // about.
    ASSERT_EQ(progress.vobTotalMB, 0u);
    // The display divides the tool's megabytes by the total.
    FixedClock clock;
    TextView view;
    for (int megabytes : {0, 1, 5}) {
        OnEngineProgress(1, megabytes, progress, view, clock);
        EXPECT_GE(view.pos, 0);
        EXPECT_LE(view.pos, 10000);
        EXPECT_EQ(view.text.rfind("Checking VOB files: ", 0), 0u) << view.text;
    }
}

TEST_F(AuthoringEndToEndTest, ABrokenTitleIsAFailedDvdWithAMessage) {
    SelectProfile("disc-dvdimg");
    // Not MPEG data, so the tool itself has to refuse it.
    WriteFile(c.tempFolder + "001.vob", std::string(100000, 'x'));
    EXPECT_EQ(AuthorDvdImage(c), EngineBlock::kStatusFailed);
    EXPECT_EQ(Messages(),
              std::vector<std::string>{"Create DVD image failed!\n" + c.outputFolder + "MyDisc"});
    EXPECT_FALSE(FileExists(c.outputFolder + "MyDisc/VIDEO_TS/VIDEO_TS.IFO"));
}

TEST_F(AuthoringEndToEndTest, VcdAndSvcdItemsBecomeABinAndCue) {
    const struct {
        const char* shortname;
        bool svcd;
        const char* format;
    } cases[] = {{"disc-vcdimg", false, "VCD 2.0"}, {"disc-svcdimg", true, "SVCD"}};
    for (const auto& k : cases) {
        SelectProfile(k.shortname);
        ASSERT_TRUE(MakeVcdClip(c.tempFolder + "001.mpg", k.svcd));
        ASSERT_TRUE(MakeVcdClip(c.tempFolder + "002.mpg", k.svcd));
        // Drops the values of the case before, so the checks below see this run only.
        window.progress.clear();
        EXPECT_EQ(AuthorVideoCdImage(c), EngineBlock::kStatusOk) << k.shortname;
        EXPECT_TRUE(Messages().empty());
        const std::string cue = c.imageFolder + "/VideoCD.cue";
        EXPECT_EQ(VideoCdFormat(cue), k.format);
        EXPECT_EQ(VideoCdEntries(cue), 2);
        EXPECT_EQ(VideoCdMpegTracks(cue), 2);
        EXPECT_TRUE(FileExists(c.imageFolder + "/VideoCD.bin"));
        ASSERT_FALSE(window.Values(3).empty());
        ASSERT_FALSE(window.Values(4).empty());
        EXPECT_EQ(window.Values(4).back(), 100);
    }
}

}  // namespace
