#include "cli/ConsoleBatchWindow.h"

#include <gtest/gtest.h>

#include <sstream>

#include "cli/ConsolePrompter.h"
#include "cli/ConsolePump.h"
#include "engine/EngineBlock.h"
#include "platform/PathUtils.h"
#include "support/FakePrompter.h"
#include "support/TempDir.h"

namespace {

// One file system holding everything, with as much room as the test says.
class OneFileSystem : public FileSystems {
public:
    int64_t freeMB = 100000;
    // The free space is read at each call, so a test can change freeMB after the window was built.
    FileSystemInfo Holding(const std::string&) const override { return {"/", 1, freeMB, true}; }
    std::vector<FileSystemInfo> BlockFileSystems() const override { return {Holding("/")}; }
};

class ConsoleBatchWindowTest : public ::testing::Test {
protected:
    TempDir out;
    AppGlobals globals;
    FakePrompter prompter;
    OneFileSystem fileSystems;
    std::ostringstream text;
    // Declared last because it is built from the members above; it is also destroyed first, while
    // they still exist.
    ConsoleBatchWindow window{globals, prompter, text, fileSystems};

    void SetUp() override {
        // The position in this list is what OutputFormat selects: 0 is an ordinary file format and
        // 1 a disc image. The choices below need one entry for each profile.
        for (const char* s : {"generic-mp4", "disc-dvdimg"}) {
            ProfileRecord p;
            p.name = p.profile_shortname = s;
            globals.profiles.records.push_back(p);
        }
        globals.choices.assign(2, ProfileChoice{});
        // Neither made nor here exists yet, which lets the space check show that it creates the
        // whole path.
        globals.settings.OutputFolder = out / "made/here/";
        for (const char* path : {"/m/a.avi", "/m/b.avi", "/m/c.avi"}) {
            SourceItem item;
            item.path = path;
            // The range covers the full 3600 seconds, so each checked row counts as 60 minutes.
            item.duration = item.endTime = 3600;
            window.Append(item);
        }
    }
};

TEST_F(ConsoleBatchWindowTest, RowsKeepTheOrderGivenAndPrintTheirResults) {
    EXPECT_EQ(window.RowCount(), 3);
    EXPECT_EQ(window.Item(1)->path, "/m/b.avi");
    // Rows out of range are answered, not an error: Item gives null, IsChecked gives false and
    // SetStatus does nothing.
    EXPECT_EQ(window.Item(3), nullptr);
    EXPECT_TRUE(window.IsChecked(2));
    EXPECT_FALSE(window.IsChecked(-1));
    window.ShowBusy(true);
    for (int row = 0; row < 3; ++row) {
        // Resetting a row to "--" prints nothing. Only the row becoming hot and its final status
        // leave a line, and the counter in the first starts at 1.
        window.SetStatus(row, "--");
    }
    window.SetHotRow(0);
    window.SetStatus(0, "OK");
    window.SetChecked(0, false);
    window.SetHotRow(1);
    window.SetStatus(1, "Fail");
    window.SetHotRow(2);
    window.SetStatus(2, "Abortive");
    window.SetStatus(7, "OK");  // no such row: nothing
    EXPECT_EQ(text.str(),
              "[1/3] /m/a.avi\n/m/a.avi: OK\n[2/3] /m/b.avi\n/m/b.avi: Fail\n"
              "[3/3] /m/c.avi\n/m/c.avi: Abortive\n");
}

// A row still checked means work left over, which is never a success. Without the joiner each row
// must also be OK and the block status 0. With the joiner, unchecked rows may keep "--", since
// joining straight from the sources gives them no result of their own.
TEST_F(ConsoleBatchWindowTest, SuccessIsEveryRowDoneAndTheLastStatusGood) {
    struct Case {
        std::vector<std::string> statuses;
        std::vector<bool> checked;
        int32_t blockStatus;
        int joiner;
        bool success;
    };
    const Case cases[] = {
        {{"OK", "OK", "OK"}, {false, false, false}, 0, 0, true},
        {{"OK", "Fail", "OK"}, {false, false, false}, 0, 0, false},
        {{"OK", "OK", "OK"}, {false, false, false}, 1, 0, false},  // authoring failed
        {{"OK", "Abortive", "--"}, {false, true, true}, 2, 0, false},
        {{"OK", "OK", "--"}, {false, false, true}, 0, 0, false},  // the loop ended early
        {{"--", "--", "--"}, {false, false, false}, 0, 0, false},
        {{"--", "--", "--"}, {false, false, false}, 0, 1, true},  // joined straight from sources
        {{"OK", "OK", "OK"}, {false, false, false}, 0, 1, true},
        {{"--", "--", "--"}, {true, true, true}, 0, 1, false},  // refused before it started
    };
    for (const Case& c : cases) {
        globals.isJoinerEdition = c.joiner;
        for (int row = 0; row < 3; ++row) {
            // All rows share one window, so each case sets every status and check box again and
            // nothing carries over from the case before.
            window.SetStatus(row, c.statuses[static_cast<std::size_t>(row)]);
            window.SetChecked(row, c.checked[static_cast<std::size_t>(row)]);
        }
        EXPECT_EQ(window.AllSucceeded(c.blockStatus), c.success)
            << c.statuses[0] << c.statuses[1] << c.statuses[2] << " " << c.blockStatus;
    }
}

// A result of 1 lets the batch go on and 0 stops it after one message. An empty label is fine for
// profile 0, as only a disc image carries it.
TEST_F(ConsoleBatchWindowTest, TheDiscLabelIsCheckedForDiscImagesOnly) {
    struct Case {
        int profile;
        const char* label;
        int result;
        const char* message;
    };
    const Case cases[] = {
        {0, "", 1, nullptr},
        {1, "MyDisc", 1, nullptr},
        {1, "", 0, "The Disc Label can't be enmpty.    "},
        {1, "a:b", 0,
         "The following special characters are NOT allowed in Disc Label:\n\" * / : "
         "< > ? \\ | ' & ; #"},
    };
    for (const Case& c : cases) {
        prompter.shown.clear();
        globals.settings.OutputFormat = c.profile;
        globals.settings.DiscLabel = c.label;
        EXPECT_EQ(window.ValidateDiscLabel(), c.result) << c.label;
        // ASSERT protects the access to shown[0] below. The message is then compared whole, with
        // its line breaks and trailing blanks.
        ASSERT_EQ(prompter.shown.size(), c.message != nullptr ? 1u : 0u);
        if (c.message != nullptr) {
            EXPECT_EQ(prompter.shown[0].text, c.message);
        }
    }
}

// The need is minutes x 4435 x 2 / 120: 180 minutes give 13305 MB, one more than is free, so the
// question appears and No returns 0. With one row unchecked, 120 minutes need 8870 MB, and having
// exactly that much is enough.
TEST_F(ConsoleBatchWindowTest, TheSpaceCheckCountsTheCheckedMinutesAgainstTheDisc) {
    globals.settings.OutputFormat = 1;
    globals.choices[1].video_quality = 3;  // 120 minutes per DVD
    // Three hours checked need 180 x 4435 x 2 / 120 MB; too little room asks, and No ends it.
    fileSystems.freeMB = 13304;
    prompter.script = {Prompter::Answer::No};
    std::string temp;
    FolderLock lock;
    EXPECT_EQ(window.PrepareOutputAndTemp(temp, lock), 0);
    ASSERT_EQ(prompter.shown.size(), 1u);
    EXPECT_NE(prompter.shown[0].text.find("is 13305 MB"), std::string::npos)
        << prompter.shown[0].text;
    // The output folder is made before the question, so it remains even when the answer ends the
    // batch.
    EXPECT_TRUE(FolderExists(out / "made/here/"));

    // Unchecked rows do not count.
    prompter.shown.clear();
    window.SetChecked(2, false);
    fileSystems.freeMB = 8870;  // 120 minutes' need, exactly
    EXPECT_EQ(window.PrepareOutputAndTemp(temp, lock), 1);
    EXPECT_TRUE(prompter.shown.empty());
    EXPECT_EQ(temp, out / "made/here/__tempFolder__/");
    EXPECT_TRUE(FolderExists(temp));
}

// A line appears when the stage or the elapsed second differs from the last one printed. With the
// start at 1000 ms, ticks 1300 and 1600 both fall in second 0, so the second is dropped; 2100 is
// second 1, and 2400 shares it but has another stage.
TEST_F(ConsoleBatchWindowTest, ProgressPrintsALinePerStageAndSecondWhileBusy) {
    BatchProgressState state;
    struct Clock : TickClock {
        uint32_t now = 0;
        uint32_t TickMs() override { return now; }
    } clock;
    auto progress = [&](int stage, int value, uint32_t at) {
        clock.now = at;
        OnEngineProgress(stage, value, state, window, clock);
    };
    progress(0, 1000, 1000);  // an identification before the batch: not shown
    window.ShowBusy(true);
    state.startTick = 1000;
    state.inItemLoop = true;
    state.currentRow = 0;
    window.SetHotRow(0);
    // Stage 0 counts in hundredths of a percent, so 1234 prints as 12.34, while the 50 of stage 2
    // below is already whole percent.
    progress(0, 1234, 1300);
    progress(0, 2000, 1600);  // the same second
    progress(0, 3000, 2100);
    progress(2, 50, 2400);  // another stage
    EXPECT_EQ(text.str(),
              "[1/3] /m/a.avi\n"
              "  Current File Converted: 12.34%  Elapsed Time:00:00:00\n"
              "  Current File Converted: 30.00%  Elapsed Time:00:00:01\n"
              "  Creating DVD Image: 50.00%  Elapsed Time:00:00:01\n");
}

// The same batch as each style reports it: two files of an hour each, the second failing.
class ConsoleStyleTest : public ConsoleBatchWindowTest {
protected:
    struct Clock : TickClock {
        uint32_t now = 0;
        uint32_t TickMs() override { return now; }
    } clock;
    BatchProgressState state;

    std::string Report(ConsoleStyle style) {
        std::ostringstream said;
        // A window of its own writes to a local stream and takes its time from the same clock that
        // the progress calls use; with two clocks the elapsed times would not match.
        ConsoleBatchWindow w(globals, prompter, said, fileSystems, style, &clock);
        for (int i = 0; i < 2; ++i) {
            w.Append(window.rows()[static_cast<std::size_t>(i)].item);
        }
        w.ShowChecking(1, 2);
        w.ShowChecking(2, 2);
        // The refused file is not one of the rows, yet it has to appear in the summary's count and
        // as an object in the JSON.
        w.ShowRefused("/m/gone.avi", "No such file or directory");
        w.ShowBusy(true);
        state.inItemLoop = true;
        for (int row = 0; row < 2; ++row) {
            state.currentRow = row;
            w.SetRowOutput(row, "/o/" + std::to_string(row) + ".mp4");
            w.SetHotRow(row);
            // Each file takes 60 s, with its single progress report in the middle. Half an hour of
            // video in 30 s is 60 times real time, which leaves 30 s for the file.
            clock.now += 30000;
            OnEngineProgress(0, 5000, state, w, clock);  // half of an hour in 30 s
            clock.now += 30000;
            // The row stops being hot before its status arrives, so the result must be printed
            // from the row number alone.
            w.SetHotRow(-1);
            w.SetStatus(row, row == 0 ? "OK" : "Fail");
        }
        w.ShowBusy(false);
        w.ShowSummary(1, false);
        return said.str();
    }
};

// The carriage return and erase code start each rewrite, and only a result ends in a newline, so
// finished files stay on screen. The overall figures weigh both files: halfway through the first
// is 25 %, and the remaining 5400 s of video at 60 times real time take 90 s, shown as about 2
// min.
TEST_F(ConsoleStyleTest, ATerminalGetsOneLinePerFileRewrittenInPlace) {
    const std::string said = Report({ConsoleStyle::Kind::Terminal, 200});
    EXPECT_EQ(said,
              "\r\x1b[Kchecking 1 of 2\r\x1b[Kchecking 2 of 2\r\x1b[K"
              "\r\x1b[Ka.avi  00:00:00 elapsed  --:--:-- left  | file 1 of 2, 0 %"
              "\r\x1b[Ka.avi  50.0 %  60.0x real time  00:00:30 elapsed  00:00:30 left  | file 1 "
              "of 2, 25 %, about 2 min left"
              "\r\x1b[K/m/a.avi: OK\n"
              "\r\x1b[Kb.avi  00:00:00 elapsed  --:--:-- left  | file 2 of 2, 50 %, about 1 min "
              "left"
              "\r\x1b[Kb.avi  50.0 %  60.0x real time  00:00:30 elapsed  00:00:30 left  | file 2 "
              "of 2, 75 %, about 30 s left"
              "\r\x1b[K/m/b.avi: Fail\n"
              "1 OK, 1 failed, 1 refused, in 00:02:00\n");
}

// The default style is the one for a pipe and uses no control codes. Elapsed time here runs from
// the start of the batch, so the second file reports 00:01:30 where the terminal shows 00:00:30.
TEST_F(ConsoleStyleTest, APipeGetsPlainLines) {
    EXPECT_EQ(Report({}),
              "checking 1 of 2\n"
              "[1/2] /m/a.avi\n  Current File Converted: 50.00%  Elapsed Time:00:00:30\n"
              "/m/a.avi: OK\n"
              "[2/2] /m/b.avi\n  Current File Converted: 50.00%  Elapsed Time:00:01:30\n"
              "/m/b.avi: Fail\n"
              "1 OK, 1 failed, 1 refused, in 00:02:00\n");
}

TEST_F(ConsoleStyleTest, QuietTellsOnlyFailuresAndTheSummary) {
    EXPECT_EQ(Report({ConsoleStyle::Kind::Quiet, 0}),
              "/m/b.avi: Fail\n1 OK, 1 failed, 1 refused, in 00:02:00\n");
}

// Each object stands on its own line, so a reader can take them one at a time. The failed file has
// a null output although the batch had named one, and seconds counts that file alone.
TEST_F(ConsoleStyleTest, JsonIsAnObjectPerFileAndNothingElse) {
    EXPECT_EQ(Report({ConsoleStyle::Kind::Json, 0}),
              "{\"source\":\"/m/gone.avi\",\"output\":null,\"status\":\"refused\",\"reason\":"
              "\"No such file or directory\",\"seconds\":0.0}\n"
              "{\"source\":\"/m/a.avi\",\"output\":\"/o/0.mp4\",\"status\":\"OK\",\"reason\":null,"
              "\"seconds\":60.0}\n"
              "{\"source\":\"/m/b.avi\",\"output\":null,\"status\":\"Fail\",\"reason\":null,"
              "\"seconds\":60.0}\n");
}

// Nobody can answer on a console run, so YesNo gives No and OkCancel gives Cancel, and the chosen
// answer is written out. A box with only Ok asks nothing and gets no such line.
TEST(ConsolePrompter, BoxesBecomeTidyLinesAndQuestionsGetTheAnswerThatDoesNothing) {
    std::ostringstream err;
    ConsolePrompter prompter(err);
    EXPECT_EQ(prompter.Show("\n      Aborted by user!      \n", "T", Prompter::Buttons::Ok,
                            Prompter::Icon::None),
              Prompter::Answer::Ok);
    EXPECT_EQ(prompter.Show("Room?\n\nContinue?", "T", Prompter::Buttons::YesNo,
                            Prompter::Icon::Question),
              Prompter::Answer::No);
    EXPECT_EQ(prompter.Show("\n  Are you sure?         \n\n", "Warning",
                            Prompter::Buttons::OkCancel, Prompter::Icon::Warning),
              Prompter::Answer::Cancel);
    EXPECT_EQ(err.str(),
              "Aborted by user!\nRoom?\n\nContinue?\n(answered No)\nAre you sure?\n(answered "
              "Cancel)\n");
    // Tidy trims both ends and reduces several blank lines to one, but keeps single blank lines
    // and the blanks inside a path.
    const std::pair<const char*, const char*> tidy[] = {
        {"", ""},
        {"\n\n", ""},
        {"Mission accomplished!      ", "Mission accomplished!"},
        {"\nFail to join.\n\nDoesn't support.\n\n\nTry again.\n\n",
         "Fail to join.\n\nDoesn't support.\n\nTry again."},
        {"The folder:\n\n/a b/\n\nis invalid.", "The folder:\n\n/a b/\n\nis invalid."},
    };
    for (const auto& [in, outText] : tidy) {
        EXPECT_EQ(ConsolePrompter::Tidy(in), outText) << in;
    }
}

TEST(ConsolePump, AStopRequestIsTheAbortRequestAgainAfterEveryClear) {
    // The block is laid over raw bytes, so they need its alignment, and zeroing them means no
    // abort is requested at the start.
    alignas(8) unsigned char memory[EngineBlock::kSize] = {};
    auto* block = reinterpret_cast<EngineBlock*>(memory);
    MessagePort unbound;
    int progressSeen = 0;
    ConsolePump pump(unbound, block, [&](int, int) { ++progressSeen; });
    pump.PumpMessages();
    EXPECT_EQ(ReadAbortRequest(*block), 0);
    // The request is set without naming a pump, so it outlives this one and must be withdrawn at
    // the end, or later tests in the same process would start with a stop pending.
    SetStopRequested(true);
    pump.PumpMessages();
    EXPECT_EQ(ReadAbortRequest(*block), 1);
    WriteAbortRequest(*block, 0);  // the batch prepares the next file
    // Each pump writes a pending request into the block again, so clearing the block between files
    // cannot lose the user's stop.
    pump.PumpMessages();
    EXPECT_EQ(ReadAbortRequest(*block), 1);
    SetStopRequested(false);
    // Nothing was sent to the port, so passing on the stop must not look like progress.
    EXPECT_EQ(progressSeen, 0);
}

}  // namespace
