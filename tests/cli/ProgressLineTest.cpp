/*
 * Fills the public fields of a ProgressLine and compares the text it gives, then checks the two
 * free functions for the time left. Text takes the terminal's width in columns, and the cases that
 * pass 0 get the full line.
 */
#include "cli/ProgressLine.h"

#include <gtest/gtest.h>

namespace {

TEST(ProgressLine, TheFilesAndTheBatchsFigures) {
    ProgressLine line;
    line.label = "clip.avi";
    line.fraction = 0.25;
    line.elapsed = 10;
    line.mediaSeconds = 100;  // 25 s of media in 10 s
    line.file = 2;
    line.files = 5;
    line.batchFraction = 0.43;
    line.batchElapsed = 120;
    // The file needs 10 s * 0.75 / 0.25 = 30 s more. The batch needs 120 s * 0.57 / 0.43, about
    // 159 s, which rounds up to 3 min.
    EXPECT_EQ(line.Text(0),
              "clip.avi  25.0 %  2.5x real time  00:00:10 elapsed  00:00:30 left  | file 2 of 5, "
              "43 %, about 3 min left");
}

TEST(ProgressLine, TooLittleDoneTellsNoTimeLeft) {
    ProgressLine line;
    line.label = "Creating DVD Image";
    line.elapsed = 3;
    EXPECT_EQ(line.Text(0), "Creating DVD Image  00:00:03 elapsed  --:--:-- left");
    line.fraction = 0.001;
    // A tenth of a percent is shown, but it is too little to reckon a time from.
    EXPECT_EQ(line.Text(0), "Creating DVD Image  0.1 %  00:00:03 elapsed  --:--:-- left");
}

TEST(ProgressLine, TheLineFitsTheTerminalNameFirst) {
    ProgressLine line;
    line.label = std::string(100, 'n') + ".avi";
    line.fraction = 0.5;
    line.elapsed = 4;
    line.file = 1;
    line.files = 1;
    for (std::size_t columns : {80u, 60u, 20u, 5u}) {
        const std::string text = line.Text(columns);
        // One column always stays free, even at 5 columns.
        EXPECT_LE(text.size(), columns - 1) << columns;
    }
    const std::string text = line.Text(80);
    // A long name loses its front, so its extension stays readable; rfind with position 0 matches
    // at the start only.
    EXPECT_EQ(text.rfind("...", 0), 0u) << text;
    EXPECT_NE(text.find("n.avi  50.0 %"), std::string::npos) << text;
    EXPECT_NE(text.find("file 1 of 1"), std::string::npos) << text;
}

TEST(ProgressLine, TimeLeftInWords) {
    // Parts of a unit round up: 61 s gives 2 min, and 3599 s gives 60 min, written as 1 h 0 min.
    const std::pair<double, const char*> cases[] = {
        {0, "about 0 s left"},          {0.2, "about 1 s left"},
        {59, "about 59 s left"},        {60, "about 1 min left"},
        {61, "about 2 min left"},       {3599, "about 1 h 0 min left"},
        {3600, "about 1 h 0 min left"}, {4800, "about 1 h 20 min left"},
        {-5, "about 0 s left"},
    };
    for (const auto& [seconds, text] : cases) {
        EXPECT_EQ(AboutTimeLeft(seconds), text) << seconds;
    }
    // A negative result means that no time can be told, so a fraction above 1 has to give 0
    // instead.
    EXPECT_LT(RemainingSeconds(0.001, 10), 0);
    EXPECT_LT(RemainingSeconds(0.5, 0), 0);
    EXPECT_DOUBLE_EQ(RemainingSeconds(0.25, 10), 30);
    EXPECT_DOUBLE_EQ(RemainingSeconds(1.5, 10), 0);
}

}  // namespace
