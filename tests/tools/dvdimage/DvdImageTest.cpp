/*
 * Checks dvdimage in two layers. The DvdImageArgumentsTest cases call its functions directly:
 * parsing the window's arguments, building dvdauthor's command line, naming the video format and
 * reading progress lines. The DvdImageToolTest cases start the built tool through AuthoringWindow
 * and judge it by its exit code, the status left in the shared block, the captured output and the
 * files made. A finished disc takes two runs on the same folder, first the titles and then -T for
 * the table of contents, which relies on the titles already being there.
 */
#include "DvdImage.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <chrono>
#include <thread>

#include "engine/ArgumentText.h"
#include "platform/PathUtils.h"
#include "support/AuthoringWindow.h"
#include "support/DiscImages.h"
#include "support/MediaTools.h"
#include "support/TempDir.h"

namespace {

using Args = std::vector<std::string>;

// Each file opens a title with its own -t, while the video and audio options appear once, in the
// first title. The picture size is dropped from -v, so "ntsc+720x480+4:3" becomes "ntsc+4:3"; when
// nothing else was given, as with "720x480", the whole option goes.
TEST(DvdImageArgumentsTest, EveryFileBecomesATitleWithOnlyItsOwnChapters) {
    const struct {
        Args in;
        Args dvdauthor;
    } cases[] = {
        // What the window sends: -v with a picture size, a chapter list before every file.
        {{"-sfm", "B", "-o", "/o/MyDisc", "-v", "ntsc+720x480+4:3", "-a", "ac3+en", "-c", "0,900",
          "-f", "/t/001.vob", "-c", "0,900", "-f", "/t/002.vob"},
         {"dvdauthor", "-o", "/o/MyDisc", "-t", "-v", "ntsc+4:3", "-a", "ac3+en", "-c", "0,900",
          "-f", "/t/001.vob", "-t", "-c", "0,900", "-f", "/t/002.vob"}},
        {{"-sfm", "B", "-o", "/o/D", "-v", "pal+720x576+16:9", "-a", "ac3+en", "-f", "/t/001.vob"},
         {"dvdauthor", "-o", "/o/D", "-t", "-v", "pal+16:9", "-a", "ac3+en", "-f", "/t/001.vob"}},
        // A chapter list belongs to the next file only.
        {{"-o", "/o/D", "-v", "pal", "-f", "/t/1", "-c", "0,1", "-f", "/t/2", "-f", "/t/3"},
         {"dvdauthor", "-o", "/o/D", "-t", "-v", "pal", "-f", "/t/1", "-t", "-c", "0,1", "-f",
          "/t/2", "-t", "-f", "/t/3"}},
        // An aspect cut to nothing leaves the plus sign; no empty option reaches dvdauthor.
        {{"-o", "/o/D", "-v", "ntsc+352xhalf+", "-a", "mp2+en", "-f", "/t/1"},
         {"dvdauthor", "-o", "/o/D", "-t", "-v", "ntsc", "-a", "mp2+en", "-f", "/t/1"}},
        {{"-o", "/o/D", "-v", "720x480", "-f", "/t/1"},
         {"dvdauthor", "-o", "/o/D", "-t", "-f", "/t/1"}},
        {{"-sfm", "B", "-T", "-o", "/o/My Disc"}, {"dvdauthor", "-o", "/o/My Disc", "-T"}},
    };
    for (const auto& c : cases) {
        DvdImageRequest request;
        std::string error;
        ASSERT_TRUE(ParseDvdImageArguments(c.in, &request, &error)) << error;
        // DvdAuthorArgv takes the file names apart from the request, so a caller can hand
        // dvdauthor other paths than the ones parsed. Here they are passed on unchanged.
        std::vector<std::string> files;
        for (const auto& t : request.titles) {
            files.push_back(t.file);
        }
        // The label is the fourth argument, so each row needs at least four.
        EXPECT_EQ(DvdAuthorArgv(request, files), c.dvdauthor) << c.in[3];
    }
}

// A refusal has to come with a reason, so the error text is checked as well as the result. Request
// and error are fresh for each row, so no row can pass on what an earlier one left.
TEST(DvdImageArgumentsTest, ArgumentsItCannotUseAreRefused) {
    const Args cases[] = {
        {"-sfm", "B", "-f", "/t/1"},                      // no image folder
        {"-sfm", "B", "-o", "/o/D"},                      // nothing to author
        {"-sfm", "B", "-T", "-o", "/o/D", "-f", "/t/1"},  // a table of contents takes no titles
        {"-sfm", "B", "-o", "/o/D", "-x", "a.xml"},       // not ours
        {"-sfm", "B", "-o", "/o/D", "-f"},                // a value missing
    };
    for (const auto& args : cases) {
        DvdImageRequest request;
        std::string error;
        EXPECT_FALSE(ParseDvdImageArguments(args, &request, &error)) << args.back();
        EXPECT_FALSE(error.empty());
    }
}

// Full and half heights name the same format, 576 and 288 or 480 and 240. A height of 0 gives an
// empty name.
TEST(DvdImageArgumentsTest, VideoFormatComesFromTheLineCount) {
    const struct {
        int height;
        const char* format;
    } cases[] = {{576, "PAL"}, {288, "PAL"}, {480, "NTSC"}, {240, "NTSC"}, {0, ""}};
    for (const auto& c : cases) {
        EXPECT_EQ(VideoFormatForHeight(c.height), c.format) << c.height;
    }
}

// Stage 1 carries the megabytes written and stage 2 a percentage, so "fixing VOBU at 44MB
// (129/200, 64%)" gives 64 and not 44. The closing "fixed" line has no percentage and counts as
// 100. Values below 0 or above 100 percent make the line unread.
TEST(DvdImageArgumentsTest, ProgressIsReadFromDvdauthorsStatusLines) {
    const struct {
        const char* line;
        bool read;
        int stage, value;
    } cases[] = {
        {"STAT: VOBU 16 at 5MB, 2 PGCs", true, 1, 5},
        {"STAT: VOBU 196 at 68MB, 2 PGCs", true, 1, 68},
        {"STAT: fixing VOBU at 44MB (129/200, 64%)", true, 2, 64},
        {"STAT: fixed 200 VOBUs                         ", true, 2, 100},
        {"STAT: Processing /t/001.vob...", false, 0, 0},
        {"STAT: VOBU 16 at MB, 2 PGCs", false, 0, 0},
        {"INFO: Video pts = 0.533 .. 1.534", false, 0, 0},
        {"ERR:  Cannot parse video caption '720x480'", false, 0, 0},
        // Not numbers dvdauthor writes: the window would show them as they are.
        {"STAT: VOBU 16 at -5MB, 2 PGCs", false, 0, 0},
        {"STAT: fixing VOBU at 44MB (129/200, -64%)", false, 0, 0},
        {"STAT: fixing VOBU at 44MB (129/200, 101%)", false, 0, 0},
        {"STAT: fixing VOBU at 44MB (200/200, 100%)", true, 2, 100},
    };
    for (const auto& c : cases) {
        DvdAuthorProgress p;
        ASSERT_EQ(ParseDvdAuthorProgress(c.line, &p), c.read) << c.line;
        // Stage and value are compared only for lines that were read; for the others the table's
        // zeros are fillers.
        if (c.read) {
            EXPECT_EQ(p.stage, c.stage) << c.line;
            EXPECT_EQ(p.value, c.value) << c.line;
        }
    }
}

// The real tool on real files, driven as the window drives it.
class DvdImageToolTest : public ::testing::Test {
protected:
    // GoogleTest builds the fixture anew for each test, so neither files nor block state carry
    // over from one to the next. The folder is declared first and so is removed last, after the
    // window is gone.
    TempDir temp;
    AuthoringWindow window;
    std::string tool = ProgramDir() + "dvdimage";

    // Sets the status to failed beforehand, so that an Ok or Stopped found afterwards was written
    // during the run and is not left from an earlier one. Only the status is reset; an abort
    // request already in the block stays. The arguments have to begin with a blank, since they are
    // appended straight after the quoted block name.
    int Run(const std::string& arguments) {
        window.block().status = EngineBlock::kStatusFailed;
        return window.RunCaptured(tool, " -sfm " + QuoteArgument(window.blockName()) + arguments);
    }
};

TEST_F(DvdImageToolTest, TwoFilesGiveAVideoTsWithATitleEach) {
    // Names the window's quoting must carry through: blanks, quotes, a backslash.
    const std::string clips = temp / "clips \"1\" \\ 2/";
    ASSERT_TRUE(MakeFolderPath(clips));
    ASSERT_TRUE(MakeDvdClip(clips + "001.vob", false, 2));
    ASSERT_TRUE(MakeDvdClip(clips + "002.vob", false, 2));
    const std::string image = temp / "My Disc";
    // The image folder and its VIDEO_TS exist before the tool starts, so this run also covers
    // authoring into a folder that is already there.
    ASSERT_TRUE(MakeFolderPath(image + "/VIDEO_TS"));

    EXPECT_EQ(Run(" -o " + QuoteArgument(image) + " -v ntsc+720x480+4:3  -a ac3+en -c 0,1 -f " +
                  QuoteArgument(clips + "001.vob") + " -f " + QuoteArgument(clips + "002.vob")),
              0)
        << window.output();
    EXPECT_EQ(window.block().status, EngineBlock::kStatusOk);
    // Megabyte values only have to arrive, as their number depends on the clip; the percentages
    // have to end at 100.
    EXPECT_FALSE(window.Values(1).empty());
    ASSERT_FALSE(window.Values(2).empty());
    EXPECT_EQ(window.Values(2).back(), 100);

    // The second run names no files and works on the titles the first one left in the image
    // folder.
    EXPECT_EQ(Run(" -T -o " + QuoteArgument(image)), 0) << window.output();
    EXPECT_EQ(window.block().status, EngineBlock::kStatusOk);
    const std::string videoTs = image + "/VIDEO_TS/";
    // Chapters "0,1" for the two-second first file only.
    EXPECT_EQ(DvdTitleChapters(videoTs), (std::vector<int>{2, 1}));
    // 0 stands for NTSC here and 1 for PAL, as the PAL test below expects for its disc.
    EXPECT_EQ(DvdTitleSetStandard(videoTs, 1), 0);
    EXPECT_EQ(DvdFirstPlayFrameRate(videoTs), "30");
    EXPECT_TRUE(FolderExists(image + "/AUDIO_TS"));
    EXPECT_TRUE(FileExists(videoTs + "VTS_01_1.VOB"));
}

// dvdauthor takes a default format from VIDEO_FORMAT, so the variable is removed to keep the
// machine's setting from deciding the result. The -T run is given no -v either, which leaves the
// title on the disc as the source of the format: standard 1 and 25 frames a second.
TEST_F(DvdImageToolTest, ThePalTableOfContentsTakesItsFormatFromTheTitle) {
    ::unsetenv("VIDEO_FORMAT");
    ASSERT_TRUE(MakeDvdClip(temp / "001.vob", true));
    const std::string image = temp / "PalDisc";
    ASSERT_EQ(Run(" -o " + QuoteArgument(image) + " -v pal+720x576+4:3 -a ac3+en -f " +
                  QuoteArgument(temp / "001.vob")),
              0)
        << window.output();
    ASSERT_EQ(Run(" -T -o " + QuoteArgument(image)), 0) << window.output();
    const std::string videoTs = image + "/VIDEO_TS/";
    EXPECT_EQ(DvdTitleChapters(videoTs), (std::vector<int>{1}));
    EXPECT_EQ(DvdTitleSetStandard(videoTs, 1), 1);
    EXPECT_EQ(DvdFirstPlayFrameRate(videoTs), "25");
}

TEST_F(DvdImageToolTest, AFileNameEndingInABarIsAuthoredNotRun) {
    // dvdauthor would run "<temp>/mark " through the shell; the script there leaves a trace.
    const std::string script = temp / "mark";
    WriteFile(script, "#!/bin/sh\ntouch '" + temp.path() + "RAN'\n");
    // The script has to be executable, or the missing RAN file below would prove nothing.
    ASSERT_EQ(::chmod(script.c_str(), 0755), 0);
    const std::string title = temp / "mark |";
    ASSERT_TRUE(MakeDvdClip(title, false));
    const std::string image = temp / "Bar";
    EXPECT_EQ(Run(" -o " + QuoteArgument(image) + " -v ntsc+720x480+4:3 -a ac3+en -f " +
                  QuoteArgument(title)),
              0)
        << window.output();
    // Both checks are needed: no trace of the script shows that the name was not run, and the VOB
    // shows that the file was still authored and not merely refused.
    EXPECT_FALSE(FileExists(temp / "RAN"));
    EXPECT_TRUE(FileExists(image + "/VIDEO_TS/VTS_01_1.VOB"));
}

TEST_F(DvdImageToolTest, ADvdauthorFailureIsAFailedStatusWithItsReason) {
    // Ten thousand 'x' bytes are a file that exists but holds no video, unlike missing.vob in the
    // last row, which cannot be opened at all.
    WriteFile(temp / "001.vob", std::string(10000, 'x'));
    const std::string image = temp / "Bad";
    const struct {
        std::string arguments;
    } cases[] = {
        {" -o " + QuoteArgument(image) + " -v ntsc+720x480+4:3 -a ac3+en -f " +
         QuoteArgument(temp / "001.vob")},
        {" -T -o " + QuoteArgument(temp / "Empty")},  // no title set to list
        {" -o " + QuoteArgument(image) + " -v ntsc -f " + QuoteArgument(temp / "missing.vob")},
    };
    for (const auto& c : cases) {
        EXPECT_NE(Run(c.arguments), 0) << c.arguments;
        EXPECT_EQ(window.block().status, EngineBlock::kStatusFailed) << c.arguments;
        EXPECT_NE(window.output().find("dvdimage: ERR:"), std::string::npos) << window.output();
    }
    // Arguments it cannot read fail too, and say why.
    EXPECT_NE(Run(" -o " + QuoteArgument(image)), 0);
    EXPECT_EQ(window.block().status, EngineBlock::kStatusFailed);
    EXPECT_NE(window.output().find("no title files"), std::string::npos) << window.output();
}

// Opening a named pipe for reading blocks until a writer opens it, and none ever does here. The
// pipe's path lies in this test's own folder, so a search for it finds only processes of this run.
TEST_F(DvdImageToolTest, StopEndsTheRunSoonWithNothingLeftRunning) {
    // dvdauthor waits on a pipe that never delivers, so only Stop can end the run.
    const std::string pipe = temp / "001.vob";
    ASSERT_EQ(::mkfifo(pipe.c_str(), 0600), 0);
    std::chrono::steady_clock::time_point stopped{};
    // Called again and again while the tool runs. A default time_point means that no stop has been
    // asked for yet, so the request is written once. Waiting for two processes makes sure
    // dvdauthor has started; an earlier stop would test the tool alone.
    window.onPump = [&] {
        if (stopped == std::chrono::steady_clock::time_point{} &&
            ProcessesMentioning(pipe).size() >= 2) {  // the tool and dvdauthor
            WriteAbortRequest(window.block(), 1);
            stopped = std::chrono::steady_clock::now();
        }
    };
    EXPECT_EQ(Run(" -o " + QuoteArgument(temp / "Stopped") + " -v ntsc+720x480+4:3 -a ac3+en -f " +
                  QuoteArgument(pipe)),
              2)
        << window.output();
    // Has to hold before the next line, which would otherwise measure from the clock's epoch
    // instead of from the request.
    ASSERT_NE(stopped, std::chrono::steady_clock::time_point{});
    EXPECT_LT(std::chrono::steady_clock::now() - stopped, std::chrono::seconds(2));
    EXPECT_EQ(window.block().status, EngineBlock::kStatusStopped);
    // The tool has already ended, so a process still naming the pipe would be a dvdauthor it left
    // behind.
    EXPECT_TRUE(ProcessesMentioning(pipe).empty());
}

// The request is written before Run, which leaves it in place. The clip is a real one, so the exit
// code 2 and the missing folder come from the stop and not from input that could not be authored.
TEST_F(DvdImageToolTest, AStopAlreadyAskedForRunsNothing) {
    ASSERT_TRUE(MakeDvdClip(temp / "001.vob", false));
    WriteAbortRequest(window.block(), 1);
    EXPECT_EQ(Run(" -o " + QuoteArgument(temp / "Never") + " -v ntsc -f " +
                  QuoteArgument(temp / "001.vob")),
              2);
    EXPECT_EQ(window.block().status, EngineBlock::kStatusStopped);
    EXPECT_FALSE(FolderExists(temp / "Never"));
}

}  // namespace
