/*
 * Feeds engine progress messages to OnEngineProgress through a fake view and a hand-set clock, and
 * checks what reaches the display. The fixture's batch state carries the start tick, the last
 * accepted tick and the current row from one call to the next, so messages within a test have to
 * move forward in time. The last test drives OnStop with scripted answers and reads the abort
 * request back from the block.
 */
#include "engine/EngineProgress.h"

#include <gtest/gtest.h>

#include <map>

#include "support/FakePrompter.h"

namespace {

struct FakeView : ProgressView {
    int pos = -1, updates = 0;
    std::map<int, std::string> rows;
    std::string text, elapsed;
    void SetProgressPos(int p) override {
        pos = p;
        ++updates;
    }
    void SetRowStatus(int row, const std::string& t) override { rows[row] = t; }
    void SetProgressText(const std::string& t) override { text = t; }
    void SetElapsedText(const std::string& t) override { elapsed = t; }
};

struct FakeClock : TickClock {
    uint32_t now = 0;
    uint32_t TickMs() override { return now; }
};

class EngineProgressTest : public ::testing::Test {
protected:
    FakeView view;
    FakeClock clock;
    BatchProgressState batch;

    void SetUp() override {
        clock.now = 100000;
        batch.startTick = batch.lastAccepted = clock.now;  // set by the batch as it starts
        batch.inItemLoop = true;
        batch.currentRow = 3;
    }
    void At(uint32_t msAfterStart, int stage, int progress) {
        clock.now = batch.startTick + msAfterStart;
        OnEngineProgress(stage, progress, batch, view, clock);
    }
};

TEST_F(EngineProgressTest, StagesLabelsAndValues) {
    batch.vobTotalMB = 400;
    // Stage 0 and the unknown stage 9 give hundredths of a percent, stages 2 to 4 whole percents,
    // and stage 1 megabytes out of vobTotalMB: 100 of 400 MB is 25 %, position 2500. Positions
    // stop at 10000, so 12345 and 130 both show 100.00%.
    const struct {
        int stage, progress;
        bool joining;
        int pos;
        const char* text;
    } cases[] = {
        {0, 2500, false, 2500, "Current File Converted: 25.00%"},
        {0, 12345, false, 10000, "Current File Converted: 100.00%"},
        {0, 5000, true, 5000, "Joinning Video Files: 50.00%"},
        {1, 100, false, 2500, "Checking VOB files: 25.00%"},
        {2, 40, false, 4000, "Creating DVD Image: 40.00%"},
        {3, 7, false, 700, "Scanning MPEG Files: 7.00%"},
        {4, 100, false, 10000, "Creating BIN/CUE Image: 100.00%"},
        {4, 130, false, 10000, "Creating BIN/CUE Image: 100.00%"},
        {9, 1234, false, 1234, ": 12.34%"},
    };
    uint32_t t = 0;
    for (const auto& c : cases) {
        batch.joiningStep = c.joining;
        // A full second between cases keeps the throttle from dropping one, which would leave the
        // previous case's values in the view.
        At(t += 1000, c.stage, c.progress);
        EXPECT_EQ(view.pos, c.pos) << c.text;
        EXPECT_EQ(view.text, c.text);
    }
}

TEST_F(EngineProgressTest, ThrottlesToFiveUpdatesASecond) {
    At(150, 0, 100);  // within 200 ms of the batch's start: dropped
    EXPECT_EQ(view.updates, 0);
    At(250, 0, 200);
    At(400, 0, 300);  // 150 ms after the last shown one
    EXPECT_EQ(view.updates, 1);
    EXPECT_EQ(view.pos, 200);
    // Exactly 200 ms after the update at 250 is enough; the one dropped at 400 did not restart the
    // wait.
    At(450, 0, 400);
    EXPECT_EQ(view.updates, 2);
    EXPECT_EQ(view.pos, 400);
}

TEST_F(EngineProgressTest, RowTextOnlyForTheConvertedRowDuringTheLoop) {
    At(1000, 0, 4567);
    EXPECT_EQ(view.rows, (std::map<int, std::string>{{3, "  45.67%"}}));
    batch.inItemLoop = false;
    At(2000, 0, 9000);
    At(3000, 2, 50);
    EXPECT_EQ(view.rows[3], "  45.67%");
}

TEST_F(EngineProgressTest, ElapsedTimeSinceTheBatchStarted) {
    // 3725900 ms is 3725 whole seconds: 1 h, 2 min and 5 s, with the last 900 ms cut off.
    At(3725900, 0, 1);
    EXPECT_EQ(view.elapsed, "Elapsed Time:01:02:05");
}

TEST_F(EngineProgressTest, NoVobTotalShowsNoNonsense) {
    batch.vobTotalMB = 0;
    At(1000, 1, 300);
    EXPECT_EQ(view.pos, 0);
    EXPECT_EQ(view.text, "Checking VOB files: 0.00%");
}

TEST(OnStopTest, OnlyOkRequestsTheAbort) {
    EngineBlock block{};
    FakePrompter prompter;
    prompter.script = {Prompter::Answer::Cancel, Prompter::Answer::Ok};
    OnStop(prompter, block);
    EXPECT_EQ(ReadAbortRequest(block), 0);
    OnStop(prompter, block);
    EXPECT_EQ(ReadAbortRequest(block), 1);
    ASSERT_EQ(prompter.shown.size(), 2u);
    EXPECT_EQ(prompter.shown[0].text, "\n  Are you sure?         \n\n");
    EXPECT_EQ(prompter.shown[0].title, "Warning");
    EXPECT_EQ(prompter.shown[0].buttons, Prompter::Buttons::OkCancel);
}

}  // namespace
