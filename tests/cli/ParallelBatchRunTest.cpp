#include <gtest/gtest.h>

#include <algorithm>
#include <sstream>

#include "cli/BatchMode.h"
#include "cli/ParallelBatch.h"
#include "cli/WorkerProtocol.h"
#include "engine/EngineBlock.h"

namespace {

using Kind = WorkerMessage::Kind;

// Workers that say what the test scripted, one event a poll, in the script's order.
class ScriptedLauncher : public WorkerLauncher {
public:
    struct Event {
        Event(int i, std::string l) : index(i), line(std::move(l)) {}
        // A line on the worker's error output.
        struct ErrorOutput {};
        Event(int i, ErrorOutput, std::string l) : index(i), line(std::move(l)), error(true) {}
        // The worker ends.
        Event(int i, int code, std::string s) : index(i), exitCode(code), state(std::move(s)) {}
        int index;
        std::string line;
        bool error = false;
        int exitCode = 0;
        std::string state;
    };
    // The tasks it was given go to started.
    ScriptedLauncher(std::vector<Event> script, std::vector<WorkerTask>& started)
        : script_(std::move(script)), started_(started) {}

    bool Start(const std::string&, std::vector<WorkerTask> t, std::string*) override {
        started_ = std::move(t);
        return true;
    }
    bool Poll(int, const WorkerEvents& events) override {
        if (next_ >= script_.size()) {
            return false;
        }
        const Event& e = script_[next_++];
        if (e.line.empty()) {
            events.ended(e.index, e.exitCode, e.state);
        } else if (e.error) {
            events.errorLine(e.index, e.line);
        } else {
            events.line(e.index, e.line);
        }
        return true;
    }
    void StopAll(bool) override {}

private:
    std::vector<Event> script_;
    std::vector<WorkerTask>& started_;
    std::size_t next_ = 0;
};

std::string Line(const WorkerMessage& m) {
    const std::string text = m.Encode();
    return text.substr(0, text.size() - 1);
}
std::string Started() {
    WorkerMessage m;
    m.kind = Kind::Started;
    m.mediaSeconds = 2;
    return Line(m);
}
std::string Result(const std::string& source, const std::string& status,
                   const std::string& output = "") {
    WorkerMessage m;
    m.kind = Kind::Result;
    m.result = {source, output, status, "", 1.5};
    return Line(m);
}
std::string Told(Kind kind, const std::string& text) {
    WorkerMessage m;
    m.kind = kind;
    m.path = m.text = m.what = m.result.reason = text;
    return Line(m);
}

class ParallelBatchRunTest : public ::testing::Test {
protected:
    BatchOptions options;
    AppGlobals globals;
    std::ostringstream out, err;
    ConsolePrompter prompter{err};
    std::vector<WorkerTask> tasks;  // what the workers were given
    bool sharedTerminal = false;    // errors go where the output goes, as on one terminal

    int Run(const std::vector<std::string>& paths, std::vector<ScriptedLauncher::Event> script,
            ConsoleStyle::Kind style = ConsoleStyle::Kind::Plain, int jobs = 3) {
        ParallelBatch::Setup s;
        s.options = &options;
        s.globals = &globals;
        s.prompter = &prompter;
        s.program = "/bin/converter";
        s.programName = "converter";
        s.out = &out;
        s.err = sharedTerminal ? &out : &err;
        s.style.kind = style;
        s.jobs = jobs;
        s.makeLauncher = [&](std::string*) {
            return std::make_unique<ScriptedLauncher>(std::move(script), tasks);
        };
        std::vector<SourceArguments::Source> sources;
        for (const std::string& p : paths) {
            sources.push_back({p, p.find("gone") != std::string::npos ? "No such file" : ""});
        }
        return ParallelBatch(std::move(s)).Run(sources);
    }
};

// With more than one at once the coordinator holds a CPU limit for the whole batch, so its
// workers must not limit themselves as well; one at a time, or with no limit, they are left be.
TEST_F(ParallelBatchRunTest, WorkersRunAtFullSpeedOnlyWhenTheBatchHoldsTheLimit) {
    const struct {
        int cpuUsage, jobs;
        bool fullSpeed;
    } cases[] = {{0, 3, false}, {1, 3, true}, {2, 2, true}, {2, 1, false}, {3, 3, false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.cpuUsage) + " at " + std::to_string(c.jobs));
        globals.settings.CPUUsage = c.cpuUsage;
        tasks.clear();
        Run({"/m/a.avi"}, {{0, 0, std::string()}}, ConsoleStyle::Kind::Plain, c.jobs);
        ASSERT_EQ(tasks.size(), 1u);
        const std::vector<std::string>& args = tasks[0].arguments;
        EXPECT_EQ(std::find(args.begin(), args.end(), "--full-speed") != args.end(), c.fullSpeed);
        EXPECT_EQ(args.back(), "/m/a.avi");
    }
}

// Runs that end in any order are told in list order, each with what its worker said.
TEST_F(ParallelBatchRunTest, ResultsComeInListOrderWhateverOrderTheRunsEnd) {
    globals.settings.OutputFolder = "/o/";
    const int code = Run({"/m/a.avi", "/m/gone.avi", "/m/b.avi", "/m/c.avi"},
                         {{2, Started()},
                          {1, Started()},
                          {2, Told(Kind::WrittenAs, "/o/c_1.mp4")},
                          {2, Result("/m/c.avi", "OK", "/o/c.mp4")},
                          {2, Told(Kind::Message, "Mission accomplished!\n")},
                          {2, 0, ""},
                          {1, Result("/m/b.avi", "OK", "/o/b.mp4")},
                          {1, Told(Kind::Message, "Mission accomplished!\n")},
                          {1, 0, ""},
                          {0, Started()},
                          {0, Result("/m/a.avi", "OK", "/o/a.mp4")},
                          {0, Told(Kind::Message, "Mission accomplished!\n")},
                          {0, 0, ""}});
    EXPECT_EQ(code, 1);  // one was refused
    const std::string text = out.str();
    const std::size_t a = text.find("/m/a.avi: OK\n"), b = text.find("/m/b.avi: OK\n"),
                      c = text.find("/m/c.avi: OK\n"),
                      written = text.find("/m/c.avi: written as /o/c_1.mp4\n");
    ASSERT_NE(c, std::string::npos) << text;
    EXPECT_LT(a, b) << text;
    EXPECT_LT(b, written) << text;
    EXPECT_LT(written, c) << text;
    EXPECT_NE(text.find("[3/3] /m/c.avi\n"), std::string::npos) << text;  // its place in the list
    EXPECT_NE(text.find("3 OK, 0 failed, 1 refused, in "), std::string::npos) << text;
    EXPECT_EQ(err.str(), "converter: /m/gone.avi: No such file\nMission accomplished!\n");
    // The refused source has no worker; the others' arguments end in their own source.
    ASSERT_EQ(tasks.size(), 3u);
    EXPECT_EQ(tasks[2].index, 2);
    EXPECT_EQ(tasks[2].arguments.back(), "/m/c.avi");
    EXPECT_EQ(*(tasks[2].arguments.end() - 2), "--");
}

// A worker that was lost fails its file with the reason; one refused by its probe counts with
// the refusals; one that ended before converting leaves its file not converted.
TEST_F(ParallelBatchRunTest, LostRefusedAndUnconvertedRunsAreToldAsOneAtATimeTellsThem) {
    const int code = Run({"/m/a.avi", "/m/b.avi", "/m/c.avi", "/m/d.avi"},
                         {{0, Started()},
                          {0, -1, "NODE_FAIL"},
                          {1, Told(Kind::Message, "Unsupported file!\n")},
                          {1, Result("/m/b.avi", "refused")},
                          {1, 1, ""},
                          {2, 1, ""},
                          {3, Started()},
                          {3, Result("/m/d.avi", "Fail")},
                          {3, Told(Kind::Failure, "ffmpeg failed (exit code 1)")},
                          {3, 1, ""}});
    EXPECT_EQ(code, 1);
    EXPECT_NE(out.str().find("/m/a.avi: Fail\n"), std::string::npos) << out.str();
    EXPECT_NE(out.str().find("/m/d.avi: Fail\n"), std::string::npos) << out.str();
    EXPECT_EQ(out.str().find("/m/b.avi: "), std::string::npos) << out.str();
    EXPECT_NE(out.str().find("0 OK, 2 failed, 1 refused, 1 not converted, in "), std::string::npos)
        << out.str();
    EXPECT_EQ(err.str(),
              "  the worker ended: NODE_FAIL\nUnsupported file!\n  ffmpeg failed (exit code 1)\n");
}

// A worker's warning goes where the block of running files stood, which is drawn again below it.
TEST_F(ParallelBatchRunTest, AWorkersWarningIsPrintedAboveTheBlockOfRunningFiles) {
    sharedTerminal = true;
    const int code =
        Run({"/m/a.avi", "/m/b.avi"},
            {{0, Started()},
             {1, Started()},
             {1, ScriptedLauncher::Event::ErrorOutput{}, "converter: /m/b.avi: a warning"},
             {1, Result("/m/b.avi", "OK", "/o/b.mp4")},
             {1, 0, ""},
             {0, Result("/m/a.avi", "OK", "/o/a.mp4")},
             {0, 0, ""}},
            ConsoleStyle::Kind::Terminal);
    EXPECT_EQ(code, 0);
    const std::string text = out.str();
    // The block had two running files and the total: up two lines, clear, then the warning.
    const std::size_t warning = text.find("\x1b[2A\r\x1b[Jconverter: /m/b.avi: a warning\n");
    ASSERT_NE(warning, std::string::npos) << text;
    const std::size_t redrawn = text.find("a.avi", warning);
    EXPECT_LT(redrawn, text.find("batch: ", warning)) << text;
    EXPECT_LT(text.find("batch: ", warning), text.find("/m/a.avi: OK")) << text;
}

// Scripts read the final name in the result, and nothing but JSON.
TEST_F(ParallelBatchRunTest, JsonResultsNameTheFileAsItEndedAndInListOrder) {
    const int code = Run({"/m/x/clip.avi", "/m/y/clip.avi"},
                         {{1, Started()},
                          {0, Started()},
                          {1, Result("/m/y/clip.avi", "OK", "/o/clip_1.mp4")},
                          {1, 0, ""},
                          {0, Told(Kind::WrittenAs, "/o/clip_2.mp4")},
                          {0, Result("/m/x/clip.avi", "OK", "/o/clip_2.mp4")},
                          {0, 0, ""}},
                         ConsoleStyle::Kind::Json);
    EXPECT_EQ(code, 0);
    EXPECT_EQ(out.str(), JsonReport::Result({"/m/x/clip.avi", "/o/clip_2.mp4", "OK", "", 1.5}) +
                             JsonReport::Result({"/m/y/clip.avi", "/o/clip_1.mp4", "OK", "", 1.5}));
}

}  // namespace
