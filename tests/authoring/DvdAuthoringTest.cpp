/*
 * Covers the DVD step from its parts to the whole: choosing and making the image folder, adding up
 * the numbered VOB files, building the argument texts and running the tool twice, first for the
 * titles and then for the table of contents. The parts are called directly with prepared files and
 * settings, while the whole step runs against a fake tool that records its arguments and can fail,
 * crash or wait for a stop. Context, block and prompter are shared within a test, so loops over
 * several cases put back the state that the case before has changed.
 */
#include "authoring/DvdAuthoring.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include "AuthoringFixture.h"
#include "engine/ArgumentText.h"
#include "engine/EngineProgress.h"
#include "platform/PathUtils.h"

namespace {

// Chapter starts in seconds: steps of 600 are ten minutes, and 10800 is three hours. The lists
// don't share one end: k20 runs to 13200 and k30 to 14400.
const std::string k10 =
    "0,600,1200,1800,2400,3000,3600,4200,4800,5400,6000,6600,7200,7800,8400,9000,9600,10200,"
    "10800";
const std::string k15 = "0,900,1800,2700,3600,4500,5400,6300,7200,8100,9000,9900,10800";
const std::string k20 = "0,1200,2400,3600,4800,6000,7200,8400,9600,10800,12000,13200";
const std::string k30 = "0,1800,3600,5400,7200,9000,10800,12600,14400";

// The file is created first because truncate needs an existing one. Growing it this way writes no
// data, so files of several gigabytes are made at once and take hardly any room where the file
// system supports holes.
void MakeFile(const std::string& path, off_t size = 0) {
    WriteFile(path, "");
    ASSERT_EQ(::truncate(path.c_str(), size), 0);
}

class DvdAuthoringTest : public AuthoringFixture {
protected:
    void SetUp() override {
        AuthoringFixture::SetUp();
        SelectProfile("disc-dvdimg");
    }
    // Three digits with leading zeros, so Vob(1) ends in 001.vob.
    std::string Vob(int n) {
        char name[16];
        std::snprintf(name, sizeof name, "%03d.vob", n);
        return c.tempFolder + name;
    }
};

TEST_F(DvdAuthoringTest, TheImageGoesToTheFirstFreeNameAfterTheLabel) {
    // The third case shows that the search takes the first gap and not the number after the
    // highest: with MyDisc and MyDisc_2 present the answer is MyDisc_1.
    const struct {
        std::vector<std::string> folders, files;
        const char* expected;
    } cases[] = {
        {{}, {}, "MyDisc"},
        {{"MyDisc", "MyDisc_1"}, {}, "MyDisc_2"},
        {{"MyDisc", "MyDisc_2"}, {}, "MyDisc_1"},
        {{"MyDisc"}, {"MyDisc_1"}, "MyDisc_1"},  // a plain file takes no name...
    };
    for (const auto& k : cases) {
        TempDir out;
        for (const auto& f : k.folders) {
            ASSERT_TRUE(MakeFolderPath(out / f));
        }
        for (const auto& f : k.files) {
            WriteFile(out / f, "x");
        }
        c.outputFolder = out.path();
        window.prompter().shown.clear();
        const int ready = PrepareImageFolder(c);
        // The chosen name is stored even when making the folder fails, so it is checked for both
        // outcomes.
        EXPECT_EQ(c.imageFolder, out / k.expected);
        if (k.files.empty()) {
            EXPECT_EQ(ready, 1);
            EXPECT_TRUE(FolderExists(c.imageFolder + "/VIDEO_TS"));
            EXPECT_TRUE(FolderExists(c.imageFolder + "/AUDIO_TS"));
            EXPECT_TRUE(Messages().empty());
        } else {
            // ...so the folder cannot be made there.
            EXPECT_EQ(ready, 0);
            EXPECT_EQ(Messages(), std::vector<std::string>{kDvdFolderFailed});
        }
    }
}

TEST_F(DvdAuthoringTest, OnlyImageProfilesPrepareAFolderAndVcdsGetTheBareFolder) {
    // Without an image to build, the call still counts as a success but leaves the folder name
    // empty and the disk untouched.
    SelectProfile("disc-dvd");
    EXPECT_EQ(PrepareImageFolder(c), 1);
    EXPECT_EQ(c.imageFolder, "");
    EXPECT_FALSE(FolderExists(c.outputFolder + "MyDisc"));

    SelectProfile("disc-svcdimg");
    globals.settings.DiscLabel = "Holiday";
    ASSERT_EQ(PrepareImageFolder(c), 1);
    EXPECT_EQ(c.imageFolder, c.outputFolder + "Holiday");
    EXPECT_TRUE(FolderExists(c.imageFolder));
    // The VIDEO_TS and AUDIO_TS subfolders belong to DVD images only.
    EXPECT_FALSE(FolderExists(c.imageFolder + "/VIDEO_TS"));
}

TEST_F(DvdAuthoringTest, AFolderThatCannotBeMadeIsReportedByKind) {
    // Nothing can be made beneath a plain file, whatever rights the user running the tests has.
    WriteFile(temp / "plain", "x");
    c.outputFolder = temp / "plain/";
    const struct {
        const char* shortname;
        const char* message;
    } cases[] = {{"disc-dvdimg", kDvdFolderFailed}, {"disc-vcdimg", kVideoCdFolderFailed}};
    for (const auto& k : cases) {
        SelectProfile(k.shortname);
        window.prompter().shown.clear();
        EXPECT_EQ(PrepareImageFolder(c), 0);
        ASSERT_EQ(Messages(), std::vector<std::string>{k.message});
        EXPECT_EQ(window.prompter().shown[0].title, "Video Converter");
    }
}

TEST_F(DvdAuthoringTest, TheVobTotalCountsWholeMegabytesUpToTheFirstGap) {
    EXPECT_EQ(VobTotalMegabytes(c.tempFolder), 0u);
    // The odd bytes are chosen to cancel out: 3 GB + 1 and 2 GB + 5 MB - 1 make exactly 5 GB + 5
    // MB, or 5125 MB. Rounding each file down by itself would give 3072 + 2052 = 5124.
    MakeFile(Vob(1), (off_t{3} << 30) + 1);              // 3 GB and a byte
    MakeFile(Vob(2), (off_t{2} << 30) + (5 << 20) - 1);  // a byte short of its last megabyte
    MakeFile(Vob(4), off_t{1} << 30);                    // after the gap: not counted
    // Bytes are summed before the division, past 4 GB.
    EXPECT_EQ(VobTotalMegabytes(c.tempFolder), 5u * 1024 + 5);
    // One byte less, and the sum falls short of its last megabyte, so the result drops to 5124.
    ASSERT_EQ(::truncate(Vob(2).c_str(), (off_t{2} << 30) + (5 << 20) - 2), 0);
    EXPECT_EQ(VobTotalMegabytes(c.tempFolder), 5u * 1024 + 4);
    // The list of files ends at the same gap as the total, so the tool is given just the titles
    // that were counted.
    EXPECT_EQ(NumberedTempFiles(c.tempFolder, ".vob"), (std::vector<std::string>{Vob(1), Vob(2)}));
    EXPECT_TRUE(NumberedTempFiles(c.tempFolder, ".mpg").empty());
}

TEST_F(DvdAuthoringTest, TheFirstRunsTextFollowsTheChapterSettingAndTheChoices) {
    const struct {
        int chapter, tvtype, size, aspect, files;
        // The marks <1> to <3> stand for the file paths, which are known only once the case has
        // its temporary folder. Where the aspect entry has a remark, the blank before its bracket
        // stays, which gives two blanks before -a; the bare entry "4:3" gives one.
        std::string tail;  // after the -sfm and -o pieces
    } cases[] = {
        // No chapters at all.
        {0, 0, 0, 0, 1, " -v ntsc+720x480+4:3  -a ac3+en -f \"<1>\""},
        // The 15-minute list before each of two titles.
        {2, 0, 0, 0, 2,
         " -v ntsc+720x480+4:3  -a ac3+en -c " + k15 + " -f \"<1>\" -c " + k15 + " -f \"<2>\""},
        {3, 1, 1, 1, 1, " -v pal+720x576+16:9  -a ac3+en -c " + k20 + " -f \"<1>\""},
        // Three titles with the 30-minute list: three copies.
        {4, 2, 1, 0, 3,
         " -v pal+720x576+4:3  -a ac3+en -c " + k30 + " -f \"<1>\" -c " + k30 + " -f \"<2>\" -c " +
             k30 + " -f \"<3>\""},
        // A hand-edited 9, and an aspect entry without a remark used whole.
        {9, 0, 0, 2, 1, " -v ntsc+720x480+4:3 -a ac3+en -c " + k10 + " -f \"<1>\""},
        {1, 0, 0, 2, 0, " -v ntsc+720x480+4:3 -a ac3+en"},
    };
    for (const auto& k : cases) {
        TempDir t;
        c.tempFolder = t.path();
        for (int n = 1; n <= k.files; ++n) {
            char name[16];
            std::snprintf(name, sizeof name, "%03d.vob", n);
            MakeFile(t / name);
        }
        MakeFile(t / "005.vob");  // past a gap
        // 0 leaves out -c altogether, 2 to 4 pick the longer steps, and a value outside the known
        // ones falls back to the ten-minute list. The list is repeated before each title, so with
        // no titles there is no -c either.
        globals.settings.DVDChapter = k.chapter;
        choice().video_tvtype = k.tvtype;
        choice().video_size = k.size;
        choice().video_aspect = k.aspect;
        c.imageFolder = c.outputFolder + "MyDisc";
        std::string tail = k.tail;
        for (int n = 1; n <= 3; ++n) {
            const std::string mark = "<" + std::to_string(n) + ">";
            char name[16];
            std::snprintf(name, sizeof name, "%03d.vob", n);
            // Cases with fewer than three titles lack the higher marks, so a mark that isn't found
            // is passed over.
            if (const auto at = tail.find(mark); at != std::string::npos) {
                tail.replace(at, mark.size(), t / name);
            }
        }
        EXPECT_EQ(BuildDvdAuthorArguments(c),
                  " -sfm " + globals.blockName + " -o \"" + c.imageFolder + "\"" + tail)
            << k.chapter;
    }
    // The profile's own codec text is not lowered.
    EXPECT_EQ(globals.profiles.records[0].audio_codec[0], "AC3");
    // A null pointer means no chapters; a negative setting is treated like one that is too high.
    EXPECT_EQ(DvdChapterList(0), nullptr);
    EXPECT_EQ(DvdChapterList(-1), k10);
}

// Quotes, backslashes, blanks and shell characters are put into the block name and both paths.
// Splitting the built text again must give back the same strings, because a lost or doubled escape
// would send the tool to another folder or block.
TEST_F(DvdAuthoringTest, HostilePathsAndNamesComeBackWhole) {
    const std::string hostile[] = {
        "My \"Disc\"", "back\\slash\\", "it's $HOME `x` & |y|", "tab\there", "\\\"",
    };
    for (const std::string& name : hostile) {
        TempDir t;
        c.tempFolder = t / (name + "/");
        ASSERT_TRUE(MakeFolderPath(c.tempFolder));
        MakeFile(c.tempFolder + "001.vob");
        c.imageFolder = t / ("out " + name);
        globals.blockName = name;
        // Keeps -c out, so the number of arguments is fixed: five options with one value each make
        // 10.
        globals.settings.DVDChapter = 0;
        const auto first = SplitArgumentText(BuildDvdAuthorArguments(c));
        // Stops here on a wrong count, since the indexes up to 9 below would otherwise read past
        // the end.
        ASSERT_EQ(first.size(), 10u) << name;
        EXPECT_EQ(first[1], name);
        EXPECT_EQ(first[3], c.imageFolder);
        EXPECT_EQ(first[9], c.tempFolder + "001.vob");
        EXPECT_EQ(SplitArgumentText(BuildDvdTocArguments(c)),
                  (std::vector<std::string>{"-sfm", name, "-T", "-o", c.imageFolder}));
    }
}

TEST_F(DvdAuthoringTest, TwoRunsMakeTheImageAndTheTableOfContents) {
    // The fake tool reports 3 and 7 in each run, so the window must see 3, 7, 3, 7 from the two
    // runs.
    InstallFakeTool("dvdimage", "-progress 3,7 -stage 1");
    MakeFile(Vob(1), 3 << 20);
    MakeFile(Vob(2), (4 << 20) + 5);
    EXPECT_EQ(AuthorDvdImage(c), EngineBlock::kStatusOk);
    EXPECT_EQ(c.imageFolder, c.outputFolder + "MyDisc");
    // 3 MB and 4 MB + 5 bytes; the five spare bytes are rounded away.
    EXPECT_EQ(progress.vobTotalMB, 7u);
    const auto runs = Runs();
    ASSERT_EQ(runs.size(), 2u);
    // Building the text again after the step works because the image folder and the VOB files are
    // still those of the run.
    EXPECT_EQ(runs[0], SplitArgumentText(BuildDvdAuthorArguments(c)));
    EXPECT_EQ(runs[1], (std::vector<std::string>{"-sfm", globals.blockName, "-T", "-o",
                                                 c.outputFolder + "MyDisc"}));
    EXPECT_EQ(window.Values(1), (std::vector<int>{3, 7, 3, 7}));
    EXPECT_TRUE(Messages().empty());
}

TEST_F(DvdAuthoringTest, StopDuringTheFirstRunMakesNoSecond) {
    InstallFakeTool("dvdimage", "-stop-when-input-has -o");
    MakeFile(Vob(1));
    window.onPump = [&] {
        // The wait for the third pump places the stop inside the tool's run, and testing for
        // equality asks the question just once.
        if (window.pumps == 3) {
            OnStop(window.prompter(), window.block());
        }
    };
    EXPECT_EQ(AuthorDvdImage(c), EngineBlock::kStatusStopped);
    EXPECT_EQ(Runs().size(), 1u);
    // The question is the only message: a stop the user wanted is not reported as a failure.
    EXPECT_EQ(Messages(), std::vector<std::string>{"\n  Are you sure?         \n\n"});
}

TEST_F(DvdAuthoringTest, AFailedRunIsAFailureWithAMessage) {
    // Both runs have -o, so that word fails the first one. Only the second has -T, which lets the
    // titles succeed and fails the table of contents.
    const struct {
        const char* options;
        std::size_t runs;
    } cases[] = {
        {"-fail-when-input-has -o", 1},  // the titles
        {"-fail-when-input-has -T", 2},  // the table of contents
        {"-crash", 1},                   // no status written: the batch's 0 must not stand
        {"-status 99", 1},
    };
    MakeFile(Vob(1));
    for (const auto& k : cases) {
        // A new output folder for each case keeps the expected name at MyDisc, and the record is
        // deleted so that Runs() counts this case alone.
        TempDir out;
        c.outputFolder = out.path();
        ::unlink((temp / "runs").c_str());
        InstallFakeTool("dvdimage", k.options);
        window.prompter().shown.clear();
        // The case before left a failure in the block. Without the 0 put back, the crash case
        // would pass on that old value and prove nothing.
        window.block().status = EngineBlock::kStatusOk;
        // An unknown status such as 99 counts as failed too, not just the named failure value.
        EXPECT_EQ(AuthorDvdImage(c), EngineBlock::kStatusFailed) << k.options;
        EXPECT_EQ(Runs().size(), k.runs) << k.options;
        EXPECT_EQ(Messages(),
                  std::vector<std::string>{"Create DVD image failed!\n" + out / "MyDisc"})
            << k.options;
    }
}

// A stopped or failed run used to leave an empty MyDisc/{AUDIO_TS,VIDEO_TS}, so the next run went
// to MyDisc_1. What it made goes; what stood there before stays.
TEST_F(DvdAuthoringTest, AFailedOrStoppedRunTakesAwayTheFolderItMade) {
    MakeFile(Vob(1));
    const struct {
        const char* options;
        bool stop;
    } cases[] = {
        {"-fail-when-input-has -o", false},
        {"-fail-when-input-has -T", false},
        {"-crash", false},
        {"-stop-when-input-has -o", true},
    };
    for (const auto& k : cases) {
        TempDir out;
        c.outputFolder = out.path();
        // The earlier disc holds the plain label, so the run has to make MyDisc_1. The marker file
        // inside shows later that the clean-up went no further than the run's own folder.
        ASSERT_TRUE(MakeFolderPath(out / "MyDisc/VIDEO_TS"));
        WriteFile(out / "MyDisc/VIDEO_TS/VIDEO_TS.IFO", "earlier disc");
        InstallFakeTool("dvdimage", k.options);
        window.block().status = EngineBlock::kStatusOk;
        // The count runs on from case to case, so without a reset the test for 3 would not be met
        // again.
        window.pumps = 0;
        window.onPump = [&] {
            if (k.stop && window.pumps == 3) {
                OnStop(window.prompter(), window.block());
            }
        };
        EXPECT_NE(AuthorDvdImage(c), EngineBlock::kStatusOk) << k.options;
        EXPECT_EQ(c.imageFolder, out / "MyDisc_1") << k.options;
        // The folder must go after a failure in either run, after a crash and after a stop.
        EXPECT_FALSE(FolderExists(out / "MyDisc_1")) << k.options;
        EXPECT_EQ(ReadFile(out / "MyDisc/VIDEO_TS/VIDEO_TS.IFO"), "earlier disc") << k.options;
        // So the next run takes the same name again.
        InstallFakeTool("dvdimage");
        window.onPump = nullptr;
        // A stop request left over from the case before would end the next run as well.
        WriteAbortRequest(window.block(), 0);
        EXPECT_EQ(AuthorDvdImage(c), EngineBlock::kStatusOk) << k.options;
        EXPECT_EQ(c.imageFolder, out / "MyDisc_1") << k.options;
        EXPECT_TRUE(FolderExists(out / "MyDisc_1/VIDEO_TS")) << k.options;
    }
}

TEST_F(DvdAuthoringTest, AMissingToolOrFolderRunsNothingAndFails) {
    MakeFile(Vob(1));
    // No tool has been installed in the program folder yet, so the step fails on loading it and
    // names the path it tried.
    EXPECT_EQ(AuthorDvdImage(c), EngineBlock::kStatusFailed);
    EXPECT_EQ(Messages(),
              std::vector<std::string>{"Error! Fail to load " + c.programFolder + "dvdimage ."});

    InstallFakeTool("dvdimage");
    window.prompter().shown.clear();
    WriteFile(temp / "plain", "x");
    // Now the tool is there but the image folder can't be made, so the step must give up before
    // starting anything.
    c.outputFolder = temp / "plain/";
    EXPECT_EQ(AuthorDvdImage(c), EngineBlock::kStatusFailed);
    EXPECT_EQ(Messages(), std::vector<std::string>{kDvdFolderFailed});
    // Covers both halves of the test, as no record was written in either.
    EXPECT_TRUE(Runs().empty());
}

}  // namespace
