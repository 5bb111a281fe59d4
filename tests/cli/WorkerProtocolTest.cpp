/*
 * Checks the line format in which a worker reports to its batch, from both ends. The first two
 * tests take WorkerMessage alone, through Encode and back through Decode, and then give Decode
 * text that is no message. The last drives a ConsoleBatchWindow in the Worker style through one
 * row's life and decodes what it wrote to a string stream. A row must be appended before the calls
 * that name it by index.
 */
#include "cli/WorkerProtocol.h"

#include <gtest/gtest.h>

#include <sstream>

#include "cli/ConsoleBatchWindow.h"
#include "support/FakePrompter.h"

namespace {

using Kind = WorkerMessage::Kind;

// Between them the messages set each field that is compared below. Fields a kind does not use are
// compared too, so they must come back with their default values.
TEST(WorkerProtocol, EveryMessageReadsBackAsItWasWritten) {
    WorkerMessage started;
    started.kind = Kind::Started;
    started.mediaSeconds = 12.5;
    WorkerMessage progress;
    progress.kind = Kind::Progress;
    progress.fraction = 0.25;
    progress.stage = "Current File Converted: 25%";
    progress.elapsed = "Elapsed Time:00:00:01";
    WorkerMessage written;
    written.kind = Kind::WrittenAs;
    written.path = "/o/clip_1.mp4";
    WorkerMessage result;
    result.kind = Kind::Result;
    // The quotes and the line break in the source path must be escaped when written, or the
    // message would spread over two lines.
    result.result = {"/m/a \"b\"\n.avi", "/o/a.mp4", "OK", "", 3.25};
    WorkerMessage failure;
    failure.kind = Kind::Failure;
    failure.what = "DVD image";
    failure.afterRows = true;
    failure.result.reason = "dvdauthor failed";
    WorkerMessage message;
    message.kind = Kind::Message;
    message.text = "Mission accomplished!\n";
    for (const WorkerMessage& m : {started, progress, written, result, failure, message}) {
        const std::string line = m.Encode();
        ASSERT_EQ(line.back(), '\n');
        ASSERT_EQ(line.find('\n'), line.size() - 1) << line;  // one line, whatever it carries
        // Decode gets the line without its line break, just as std::getline hands it over in the
        // window test.
        const WorkerMessage back = WorkerMessage::Decode(line.substr(0, line.size() - 1));
        EXPECT_EQ(back.kind, m.kind) << line;
        EXPECT_EQ(back.mediaSeconds, m.mediaSeconds) << line;
        EXPECT_EQ(back.fraction, m.fraction) << line;
        EXPECT_EQ(back.stage, m.stage);
        EXPECT_EQ(back.elapsed, m.elapsed);
        EXPECT_EQ(back.path, m.path);
        EXPECT_EQ(back.result.source, m.result.source);
        EXPECT_EQ(back.result.output, m.result.output);
        EXPECT_EQ(back.result.status, m.result.status);
        EXPECT_EQ(back.result.reason, m.result.reason);
        // Exact comparison works because 12.5, 0.25 and 3.25 have exact binary forms.
        EXPECT_EQ(back.result.seconds, m.result.seconds);
        EXPECT_EQ(back.what, m.what);
        EXPECT_EQ(back.afterRows, m.afterRows);
        EXPECT_EQ(back.text, m.text);
    }
}

TEST(WorkerProtocol, WhatIsNoMessageOfItsOwnIsUnknown) {
    // Covers plain text, JSON that is no object, an object without the worker key, an unknown or
    // non-text worker value, and JSON cut short. Decode answers each with Kind::Unknown.
    for (const char* line : {"", "hello", "[1,2]", "{\"worker\":\"bogus\"}", "{\"source\":\"a\"}",
                             "{\"worker\":", "{\"worker\":7}"}) {
        EXPECT_EQ(WorkerMessage::Decode(line).kind, Kind::Unknown) << line;
    }
}

// A worker's window says in machine lines what a batch's window prints.
TEST(WorkerProtocol, AWorkersWindowTellsItsRowInMachineLines) {
    AppGlobals globals;
    FakePrompter prompter;
    std::ostringstream out;
    // Answers with fixed values, so the result does not depend on the disks of the machine running
    // the test.
    struct : FileSystems {
        FileSystemInfo Holding(const std::string&) const override { return {"/", 1, 1000, true}; }
        std::vector<FileSystemInfo> BlockFileSystems() const override { return {}; }
    } fileSystems;
    ConsoleBatchWindow window(globals, prompter, out, fileSystems, {ConsoleStyle::Kind::Worker, 0});
    SourceItem item;
    item.path = "/m/clip.avi";
    item.duration = item.endTime = 8;
    window.Append(item);
    window.ShowChecking(1, 1);
    window.ShowBusy(true);
    window.SetStatus(0, "--");
    window.SetHotRow(0);
    // Position, text and elapsed time arrive in three calls but are expected as one Progress
    // message. The position counts to 10000, so 5000 becomes the fraction 0.5.
    window.SetProgressPos(5000);
    window.SetProgressText("Current File Converted: 50%");
    window.SetElapsedText("Elapsed Time:00:00:01");
    window.SetRowOutput(0, "/o/clip.mp4");
    // Replaces the name given just before. The new name is told at once as WrittenAs and is also
    // the output in the later Result.
    window.SetOutputName(0, "/o/clip_1.mp4");
    window.SetChecked(0, false);
    window.SetStatus(0, "OK");
    // Comes after row 0 has its final status and is passed with -1, which is no row's index; the
    // message is expected with afterRows set.
    window.ShowFailure({-1, "Join", {"the join failed", {}}});
    window.ShowSummary(0, false);
    std::istringstream lines(out.str());
    std::vector<WorkerMessage> told;
    for (std::string line; std::getline(lines, line);) {
        told.push_back(WorkerMessage::Decode(line));
        EXPECT_NE(told.back().kind, Kind::Unknown) << line;  // nothing but machine lines
    }
    // Fourteen window calls make five messages, so several calls, such as the closing ShowSummary,
    // must write nothing of their own. The check stops the test before told is indexed below.
    ASSERT_EQ(told.size(), 5u) << out.str();
    EXPECT_EQ(told[0].kind, Kind::Started);
    EXPECT_EQ(told[0].mediaSeconds, 8);
    EXPECT_EQ(told[1].kind, Kind::Progress);
    EXPECT_EQ(told[1].fraction, 0.5);
    EXPECT_EQ(told[1].stage, "Current File Converted: 50%");
    EXPECT_EQ(told[1].elapsed, "Elapsed Time:00:00:01");
    EXPECT_EQ(told[2].kind, Kind::WrittenAs);
    EXPECT_EQ(told[2].path, "/o/clip_1.mp4");
    EXPECT_EQ(told[3].kind, Kind::Result);
    EXPECT_EQ(told[3].result.source, "/m/clip.avi");
    EXPECT_EQ(told[3].result.status, "OK");
    EXPECT_EQ(told[3].result.output, "/o/clip_1.mp4");  // the name it ended under
    EXPECT_EQ(told[4].kind, Kind::Failure);
    EXPECT_TRUE(told[4].afterRows);
    EXPECT_EQ(told[4].what, "Join");
    EXPECT_EQ(told[4].result.reason, "the join failed");
}

}  // namespace
