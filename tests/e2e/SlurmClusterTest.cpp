#include <gtest/gtest.h>
#include <signal.h>
#include <stdlib.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <map>
#include <thread>

#include "cli/BatchOptions.h"
#include "cli/SlurmLauncher.h"
#include "platform/HostName.h"
#include "platform/Process.h"
#include "support/MediaTools.h"
#include "support/ProgramFolder.h"
#include "support/ProgramProcess.h"
#include "support/SlurmCluster.h"
#include "support/TempDir.h"

namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

// The launcher on a cluster the suite starts itself, running the real program in a copy of the
// program folder of its own, as a node runs the installed one.
class SlurmClusterTest : public ::testing::Test, protected ProgramFolder {
protected:
    using ProgramFolder::Run;
    static inline TempDir* shared = nullptr;
    static inline SlurmCluster* cluster = nullptr;
    static inline std::string skip;

    TempDir out;
    std::map<int, std::vector<std::string>> lines;
    struct End {
        int code;
        std::string state;
    };
    std::map<int, End> ends;

    static void SetUpTestSuite() {
        skip = SlurmCluster::WhyNot();
        if (!skip.empty()) {
            return;
        }
        shared = new TempDir;
        const ClipRecipe avi{.seconds = 2, .extra = {"-c:v", "mpeg4", "-c:a", "libmp3lame"}};
        for (const char* name : {"a.avi", "b.avi", "c.avi"}) {
            ASSERT_TRUE(MakeClip(*shared / name, avi));
        }
        ASSERT_TRUE(MakeClip(*shared / "long.avi",
                             {.seconds = 40, .width = 320, .height = 240, .extra = avi.extra}));
        // Arrays of three, so that a batch of four crosses the limit.
        cluster = new SlurmCluster(shared->path(), 3);
    }
    static void TearDownTestSuite() {
        delete cluster;
        delete shared;
        cluster = nullptr;
        shared = nullptr;
    }

    void SetUp() override {
        if (!skip.empty()) {
            GTEST_SKIP() << skip;
        }
        ASSERT_TRUE(cluster->ready()) << cluster->problem();
        CopyProgram({"converter", "libzorado.so", "dsp_data.dll", "identity.ini", "rav"},
                    TestAppName("Slurm"));
        // The tasks get the submitting environment.
        ::setenv("TMPDIR", temp.path().c_str(), 1);
        ::setenv("XDG_RUNTIME_DIR", runtime.path().c_str(), 1);
        ::setenv("ASAN_OPTIONS", "detect_leaks=0", 1);
    }

    std::unique_ptr<WorkerLauncher> Launcher(const std::string& folder) {
        std::string error;
        std::unique_ptr<WorkerLauncher> launcher =
            MakeSlurmLauncher(BatchOptions{}, folder, &error);
        EXPECT_TRUE(launcher) << error;
        return launcher;
    }
    WorkerEvents Events() {
        return {[this](int i, const std::string& line) { lines[i].push_back(line); },
                {},
                [this](int i, int code, const std::string& state) {
                    EXPECT_EQ(ends.count(i), 0U) << "ended twice: " << i;
                    ends[i] = {code, state};
                }};
    }
    // Polls until the launcher is done or until stop says so; false at the time limit.
    bool PollUntil(WorkerLauncher& launcher, const std::function<bool()>& stop = {}) {
        const auto limit = std::chrono::steady_clock::now() + 120s;
        const WorkerEvents events = Events();
        while (std::chrono::steady_clock::now() < limit) {
            if (!launcher.Poll(200, events)) {
                return true;
            }
            if (stop && stop()) {
                return true;
            }
        }
        return false;
    }
    bool Saw(int index, const std::string& part) const {
        const auto it = lines.find(index);
        if (it == lines.end()) {
            return false;
        }
        for (const std::string& l : it->second) {
            if (l.find(part) != std::string::npos) {
                return true;
            }
        }
        return false;
    }
    static bool QueueEmpty() {
        const ProgramResult r = RunProgram({"squeue", "-h"}, 10000);
        return r.ok() && r.out.empty();
    }

    static bool HasJobFolder(const std::string& folder) {
        for (const fs::directory_entry& e : fs::directory_iterator(folder)) {
            if (e.path().filename().string().rfind(".converter-slurm-", 0) == 0) {
                return true;
            }
        }
        return false;
    }
};

// Each task runs the program with its arguments on the node, even in an output folder whose name
// means something to a shell and to sbatch's file patterns, and past the cluster's array size (3
// here); the tasks' lines and ends come back under their own indexes, and the job folder goes at
// the end.
TEST_F(SlurmClusterTest, TasksRunOnTheNodeAndReportTheirLinesAndEnds) {
    const std::string folder = out / "it's 100% %a $(x) `id`";
    fs::create_directory(folder);
    const std::unique_ptr<WorkerLauncher> launcher = Launcher(folder);
    ASSERT_TRUE(launcher);
    std::string error;
    ASSERT_TRUE(launcher->Start(program / "converter",
                                {{.index = 4, .arguments = {"--version"}},
                                 {.index = 7, .arguments = {"--batch", "--bogus"}},
                                 {.index = 8, .arguments = {"--version"}},
                                 {.index = 9,
                                  .arguments = {"--batch", "--profile", "generic-mp4", "--output",
                                                folder, *shared / "a.avi"}}},
                                &error))
        << error;
    EXPECT_TRUE(HasJobFolder(folder));
    ASSERT_TRUE(PollUntil(*launcher));

    ASSERT_EQ(ends.size(), 4U);
    EXPECT_EQ(ends[4].code, 0) << ends[4].state;
    EXPECT_EQ(ends[8].code, 0) << ends[8].state;
    EXPECT_EQ(lines[8], lines[4]);
    EXPECT_EQ(ends[7].code, 2) << ends[7].state;
    EXPECT_EQ(ends[9].code, 0) << ends[9].state;
    EXPECT_TRUE(Saw(4, "converter ")) << ::testing::PrintToString(lines[4]);
    EXPECT_TRUE(lines[7].empty());  // its complaint went to its error file
    EXPECT_TRUE(Saw(9, *shared / "a.avi: OK")) << ::testing::PrintToString(lines[9]);
    const MediaFacts f = Probe(folder + "/a.mp4");
    EXPECT_NE(f.container.find("mp4"), std::string::npos);
    EXPECT_NEAR(f.duration, 2.0, 0.2);
    EXPECT_FALSE(HasJobFolder(folder));
    EXPECT_FALSE(launcher->Poll(0, Events()));
}

// A program the node cannot run ends its task with Slurm's word and the error it printed.
TEST_F(SlurmClusterTest, ATaskThatCannotRunEndsWithTheReason) {
    const std::unique_ptr<WorkerLauncher> launcher = Launcher(out.path());
    ASSERT_TRUE(launcher);
    std::string error;
    EXPECT_FALSE(launcher->Start("converter", {{.index = 0, .arguments = {"--version"}}}, &error));
    EXPECT_NE(error.find("not absolute"), std::string::npos) << error;

    ASSERT_TRUE(
        launcher->Start(program / "missing", {{.index = 0, .arguments = {"--version"}}}, &error))
        << error;
    ASSERT_TRUE(PollUntil(*launcher));
    ASSERT_EQ(ends.size(), 1U);
    EXPECT_EQ(ends[0].code, -1);
    EXPECT_NE(ends[0].state.find("FAILED with exit code 127"), std::string::npos) << ends[0].state;
    EXPECT_NE(ends[0].state.find("missing"), std::string::npos) << ends[0].state;
    EXPECT_FALSE(HasJobFolder(out.path()));
}

// A node that does not see the job folder (here: it went before the held task was let go) fails
// the task, saying which folder and node.
TEST_F(SlurmClusterTest, ANodeThatDoesNotSeeTheJobFolderIsNamed) {
    BatchOptions options;
    options.slurmOptions = {"--hold"};
    std::string error;
    const std::unique_ptr<WorkerLauncher> launcher = MakeSlurmLauncher(options, out.path(), &error);
    ASSERT_TRUE(launcher) << error;
    ASSERT_TRUE(
        launcher->Start(program / "converter", {{.index = 2, .arguments = {"--version"}}}, &error))
        << error;
    for (const fs::directory_entry& e : fs::directory_iterator(out.path())) {
        fs::remove_all(e.path());
    }
    const ProgramResult queued = RunProgram({"squeue", "-h", "-o", "%F"}, 10000);
    ASSERT_TRUE(queued.ok()) << queued.err;
    const ProgramResult released =
        RunProgram({"scontrol", "release", queued.out.substr(0, queued.out.find('\n'))}, 10000);
    ASSERT_TRUE(released.ok()) << released.err;
    ASSERT_TRUE(PollUntil(*launcher));
    ASSERT_EQ(ends.size(), 1U);
    EXPECT_EQ(ends[2].code, -1);
    EXPECT_EQ(ends[2].state,
              "the output folder " + out.path() + " is not shared with node " + ShortHostName());
}

// Ctrl+C: the running task gets the interrupt and removes its partial file, the waiting ones are
// cancelled, and the job folder goes.
TEST_F(SlurmClusterTest, StopInterruptsRunningTasksAndCancelsWaitingOnes) {
    BatchOptions options;
    // One task at a time, so that the second one waits.
    options.slurmOptions = {"--array=0-1%1"};
    std::string error;
    const std::unique_ptr<WorkerLauncher> launcher = MakeSlurmLauncher(options, out.path(), &error);
    ASSERT_TRUE(launcher) << error;
    const std::vector<std::string> convert = {"--batch",  "--profile", "generic-mp4h264",
                                              "--output", out.path(),  *shared / "long.avi"};
    ASSERT_TRUE(launcher->Start(
        program / "converter",
        {{.index = 0, .arguments = convert}, {.index = 1, .arguments = convert}}, &error))
        << error;
    ASSERT_TRUE(PollUntil(*launcher, [&] { return Saw(0, "Current File Converted"); }));
    ASSERT_TRUE(Saw(0, "Current File Converted")) << ::testing::PrintToString(lines[0]);
    const auto stopped = std::chrono::steady_clock::now();
    launcher->StopAll(false);
    ASSERT_TRUE(PollUntil(*launcher));
    EXPECT_LT(std::chrono::steady_clock::now() - stopped, 8s);  // well within the grace
    ASSERT_EQ(ends.size(), 2U);
    EXPECT_EQ(ends[0].code, 130) << ends[0].state;
    EXPECT_TRUE(Saw(0, "long.avi: Abortive")) << ::testing::PrintToString(lines[0]);
    EXPECT_EQ(ends[1].code, -1);
    EXPECT_EQ(ends[1].state, "CANCELLED");
    EXPECT_TRUE(fs::is_empty(out.path())) << "partial output or job folder left";
}

// The batch mode on the cluster: the same files, result lines, summary and exit status as on this
// machine, a bad source failing the batch alone.
TEST_F(SlurmClusterTest, TheBatchModeConvertsOnTheClusterAsOnThisMachine) {
    WriteFile(temp / "notes.avi", "not a video");
    ASSERT_EQ(Run({"--batch", "--slurm", "--profile", "generic-mp4", "--output", out.path(),
                   *shared / "a.avi", *shared / "b.avi", temp / "notes.avi", *shared / "c.avi"}),
              1)
        << Err();
    const std::string stdOut = Out();
    std::size_t at = 0;
    for (const char* name : {"a", "b", "c"}) {
        const std::string line = *shared / name + ".avi: OK\n";
        at = stdOut.find(line, at);
        ASSERT_NE(at, std::string::npos) << line << stdOut;  // in list order
        const MediaFacts f = Probe(out / (std::string(name) + ".mp4"));
        EXPECT_EQ(f.videoCodec, "mpeg4") << name;
        EXPECT_NEAR(f.duration, 2.0, 0.2) << name;
    }
    EXPECT_NE(stdOut.find("3 OK, 0 failed, 1 refused, in "), std::string::npos) << stdOut;
    EXPECT_NE(Err().find(temp / "notes.avi"), std::string::npos) << Err();
    EXPECT_EQ(std::distance(fs::directory_iterator(out.path()), fs::directory_iterator()), 3);
    EXPECT_TRUE(QueueEmpty());
}

// Ctrl+C to the program: the tasks are interrupted and cancelled, nothing half-written stays, and
// the job folder goes.
TEST_F(SlurmClusterTest, CtrlCStopsTheClusterBatchAndLeavesNothingBehind) {
    // Two tasks at a time, so that the third still waits when Ctrl+C comes.
    const pid_t pid = Start({"--batch", "--slurm", "--slurm-option=--array=0-2%2", "--profile",
                             "generic-mp4h264", "--output", out.path(), *shared / "long.avi",
                             *shared / "long.avi", *shared / "a.avi"});
    const auto end = std::chrono::steady_clock::now() + 60s;
    while (Out().find("Current File Converted") == std::string::npos &&
           std::chrono::steady_clock::now() < end) {
        std::this_thread::sleep_for(50ms);
    }
    ASSERT_NE(Out().find("Current File Converted"), std::string::npos) << Out() << Err();
    ::kill(pid, SIGINT);
    const std::optional<int> code = WaitForExit(pid, 30s);
    if (!code) {
        KillProgram(pid);
    }
    EXPECT_EQ(code, 130) << Err();
    EXPECT_NE(Out().find("stopped after "), std::string::npos) << Out();
    EXPECT_EQ(Out().find(*shared / "a.avi: OK"), std::string::npos) << Out();  // never ran
    EXPECT_TRUE(fs::is_empty(out.path())) << "partial output or job folder left";
    EXPECT_TRUE(QueueEmpty());
}

}  // namespace
