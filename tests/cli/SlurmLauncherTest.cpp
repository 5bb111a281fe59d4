/*
 * Drives the launcher from MakeSlurmLauncher against shell scripts that stand in for Slurm's
 * commands, so no cluster is needed. A test plays the cluster by writing files: the queue, a
 * record per task, and the output, error and end files that the tasks would leave in the job
 * folder. The launcher picks these up on its next polls and reports through events, which
 * PollUntil gathers by task index. Start has to come first, because it creates the job folder and
 * submits the arrays whose numbers, from 42 on, the other files refer to.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <map>
#include <thread>

#include "cli/BatchOptions.h"
#include "cli/SlurmLauncher.h"
#include "cli/SlurmScript.h"
#include "cli/SlurmTaskFile.h"
#include "support/FakeCommands.h"
#include "support/TempDir.h"

namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using Args = std::vector<std::string>;

// Slurm's commands played by scripts: sbatch and scancel write down their arguments, squeue
// prints the file "queue" and scontrol a file per task, as the test sets them.
class SlurmLauncherTest : public ::testing::Test {
protected:
    FakeCommands commands;
    // Initialised from commands, so it has to stay declared after it. File names are appended to
    // it directly.
    const std::string bin = commands.folder();
    TempDir out;
    // Keyed by the index the caller gave the task, not by its position in the Slurm array.
    std::map<int, std::vector<std::string>> lines, errorLines;
    std::map<int, std::pair<int, std::string>> ends;

    void SetUp() override {
        // Job numbers from 42 on, each job's arguments in sbatch-<job>.args.
        Fake("sbatch", "n=$(/bin/cat " + bin + "next 2>/dev/null || echo 42)\n" +
                           "echo $((n + 1)) > " + bin + "next\n" +
                           "for a in \"$@\"; do printf '%s\\n' \"$a\"; done > " + bin +
                           "sbatch-$n.args\necho $n");
        // Each call adds one line with its arguments joined by spaces, so the log shows both the
        // number and the order of the cancels.
        Fake("scancel", "echo \"$*\" >> " + bin + "scancel.log");
        Fake("squeue", "/bin/cat " + bin + "queue");
        // Answers two questions. With "config" as second argument it prints the file of that name,
        // which only the test about array sizes writes. Otherwise the third argument names a task,
        // and without a record from Show it fails with an invalid job id error.
        Fake("scontrol", "if [ \"$2\" = config ]; then /bin/cat " + bin + "config; exit; fi\n" +
                             "/bin/cat \"" + bin +
                             "show-$3\" 2>/dev/null || "
                             "{ echo 'slurm_load_jobs error: Invalid job id specified' >&2; "
                             "exit 1; }");
        // An empty queue means that Slurm lists no task; without the file the fake squeue would
        // fail instead.
        WriteFile(bin + "queue", "");
    }

    void Fake(const std::string& name, const std::string& body) { commands.Add(name, body); }
    // Writes the record that scontrol prints for a task such as "42_0". The exit code has the form
    // code:signal, so "1:0" is a plain exit with 1 and "0:15" a death by signal 15.
    void Show(const std::string& task, const std::string& state, const std::string& exitCode) {
        WriteFile(bin + ("show-" + task), "JobId=50 ArrayJobId=42 JobState=" + state +
                                              " Reason=None\n   ExitCode=" + exitCode +
                                              "\n   NodeList=n1\n");
    }
    std::string JobFolder() const {
        for (const fs::directory_entry& e : fs::directory_iterator(out.path())) {
            if (e.path().filename().string().rfind(".converter-slurm-", 0) == 0) {
                return e.path().string() + "/";
            }
        }
        return {};
    }
    // The apostrophe in the program path puts the quoting of the job script to use. A failure is
    // recorded and gives null, so callers assert the result before they use it.
    std::unique_ptr<WorkerLauncher> Started(const BatchOptions& options,
                                            std::vector<WorkerTask> tasks) {
        std::string error;
        std::unique_ptr<WorkerLauncher> launcher = MakeSlurmLauncher(options, out.path(), &error);
        EXPECT_TRUE(launcher) << error;
        if (launcher && !launcher->Start("/opt/it's/converter", std::move(tasks), &error)) {
            ADD_FAILURE() << error;
            launcher.reset();
        }
        return launcher;
    }
    // Polls until done, or until until() holds; what the last Poll said.
    bool PollUntil(WorkerLauncher& launcher, const std::function<bool()>& until) {
        const WorkerEvents events{
            [this](int i, const std::string& line) { lines[i].push_back(line); },
            [this](int i, const std::string& line) { errorLines[i].push_back(line); },
            [this](int i, int code, const std::string& state) {
                EXPECT_EQ(ends.count(i), 0U) << "ended twice: " << i;
                ends[i] = {code, state};
            }};
        const auto limit = std::chrono::steady_clock::now() + 10s;
        bool more = true;
        // The condition is tested before each poll, so one that already holds returns true without
        // polling. True also comes back when the 10 s run out, which is why the tests check the
        // awaited state again; false means that the launcher has nothing left to follow.
        while (more && !until() && std::chrono::steady_clock::now() < limit) {
            more = launcher.Poll(100, events);
        }
        return more;
    }
};

// The array goes to sbatch with the job folder's files, then each task is followed through the
// queue and its record: its lines as they are written, its end once, the folder gone at the end.
TEST_F(SlurmLauncherTest, SubmitsTheArrayAndFollowsEachTaskToItsEnd) {
    BatchOptions options;
    options.partition = "gpu";
    options.slurmOptions = {"--time=5", "--qos=low"};
    // The indexes 3 and 5 are not the array positions 0 and 1. The files and Slurm's task names
    // use the positions, while the events must give the indexes back.
    const std::unique_ptr<WorkerLauncher> launcher =
        Started(options, {{.index = 3, .arguments = {"--batch", "a b.avi"}},
                          {.index = 5, .arguments = {"--version"}}});
    ASSERT_TRUE(launcher);
    const std::string job = JobFolder();
    ASSERT_FALSE(job.empty());
    EXPECT_EQ(fs::status(job).permissions(), fs::perms::owner_all);
    // Slurm replaces %A with the array's job number and %a with the position in it. The user's
    // partition and options come after the launcher's own and before the script, since sbatch
    // would hand anything after the script to the script.
    EXPECT_EQ(ReadFile(bin + "sbatch-42.args"),
              "--parsable\n--array=0-1\n--job-name=converter\n-o\n" + job +
                  "%A_%a.slurm\n--partition=gpu\n--time=5\n--qos=low\n" + job + "task.sh\n");
    EXPECT_EQ(ReadFile(job + "task.sh"), SlurmScript::Text("/opt/it's/converter", job + "tasks"));
    EXPECT_TRUE(fs::exists(job + "shared"));
    const std::string here = fs::current_path().string();
    // Each task is stored with the current folder in front of its arguments.
    EXPECT_EQ(SlurmTaskFile::Decode(ReadFile(job + "tasks"), 0),
              (Args{here, "--batch", "a b.avi"}));
    EXPECT_EQ(SlurmTaskFile::Decode(ReadFile(job + "tasks"), 1), (Args{here, "--version"}));

    WriteFile(bin + "queue", "42_0 RUNNING\n42_1 PENDING\n");
    // "second li" has no line break yet, so only the first line may be told while the task runs.
    WriteFile(job + "0.out", "first line\nsecond li");
    EXPECT_TRUE(PollUntil(*launcher, [&] { return !lines[3].empty(); }));
    EXPECT_EQ(lines[3], (Args{"first line"}));
    EXPECT_TRUE(ends.empty());

    WriteFile(job + "0.out", "first line\nsecond line, unfinished");
    // Task 42_0 has left the queue, so its end has to come from its record. The unfinished last
    // line is then told as it stands, before the end.
    WriteFile(bin + "queue", "42_1 RUNNING\n");
    Show("42_0", "COMPLETED", "0:0");
    EXPECT_TRUE(PollUntil(*launcher, [&] { return ends.count(3) == 1; }));
    EXPECT_EQ(lines[3], (Args{"first line", "second line, unfinished"}));
    EXPECT_EQ(ends[3].first, 0);
    EXPECT_EQ(ends.count(5), 0U);

    WriteFile(job + "1.out", "x: Fail\n");
    WriteFile(job + "1.err", "warning: odd\nx: why\n");
    WriteFile(bin + "queue", "");
    Show("42_1", "FAILED", "1:0");
    // The condition never holds, so this polls until the launcher says that it is done.
    EXPECT_FALSE(PollUntil(*launcher, [] { return false; }));
    EXPECT_EQ(lines[5], (Args{"x: Fail"}));
    EXPECT_EQ(ends[5].first, 1);
    EXPECT_EQ(errorLines[5], (Args{"warning: odd", "x: why"}));  // the worker's warnings too
    EXPECT_FALSE(fs::exists(job));
    EXPECT_FALSE(fs::exists(bin + "scancel.log"));  // nothing to cancel
}

// A task that wrote its end is over at once, though Slurm still lists it while it winds down; an
// end not wholly written is not taken for one.
TEST_F(SlurmLauncherTest, ATasksOwnEndIsTakenBeforeSlurmTellsIt) {
    const std::unique_ptr<WorkerLauncher> launcher =
        Started({}, {{.index = 0, .arguments = {"a.avi"}}, {.index = 1, .arguments = {"b.avi"}}});
    ASSERT_TRUE(launcher);
    const std::string job = JobFolder();
    WriteFile(bin + "queue", "42_0 RUNNING\n42_1 RUNNING\n");
    WriteFile(job + "0.out", "a: OK\n");
    // The end file holds the exit code and a line break. The queue still lists the task as
    // running, so the end checked below can only come from this file.
    WriteFile(job + "0.end", "0\n");
    WriteFile(job + "1.out", "b: Fail\n");
    WriteFile(job + "1.err", "b: why\n");
    WriteFile(job + "1.end", "1");  // still being written
    EXPECT_TRUE(PollUntil(*launcher, [&] { return ends.count(0) == 1; }));
    EXPECT_EQ(ends[0], std::make_pair(0, std::string("COMPLETED")));
    EXPECT_EQ(lines[0], (Args{"a: OK"}));
    // Keeps polling for a second, so that an end wrongly taken from the "1" without its line break
    // has time to show.
    const auto soon = std::chrono::steady_clock::now() + 1s;
    EXPECT_TRUE(PollUntil(
        *launcher, [&] { return ends.count(1) == 1 || std::chrono::steady_clock::now() >= soon; }));
    EXPECT_EQ(ends.count(1), 0U);
    WriteFile(job + "1.end", "1\n");
    EXPECT_FALSE(PollUntil(*launcher, [] { return false; }));
    EXPECT_EQ(ends[1].first, 1);
    EXPECT_EQ(errorLines[1], (Args{"b: why"}));
    EXPECT_FALSE(fs::exists(job));
}

// A batch larger than the cluster's arrays goes as several, each task followed in its own.
TEST_F(SlurmLauncherTest, ABatchLargerThanTheClustersArraysGoesAsSeveral) {
    // With at most 2 tasks an array, three tasks go as 42_0 and 42_1 in one job and 43_0 in a
    // second one.
    WriteFile(bin + "config", "MaxArraySize            = 2\nMaxJobCount             = 10000\n");
    const std::unique_ptr<WorkerLauncher> launcher =
        Started({}, {{.index = 10, .arguments = {"a"}},
                     {.index = 11, .arguments = {"b"}},
                     {.index = 12, .arguments = {"c"}}});
    ASSERT_TRUE(launcher);
    const std::string job = JobFolder();
    EXPECT_NE(ReadFile(bin + "sbatch-42.args").find("--array=0-1\n"), std::string::npos);
    EXPECT_NE(ReadFile(bin + "sbatch-42.args").find("\n" + job + "task.sh\n"), std::string::npos);
    EXPECT_NE(ReadFile(bin + "sbatch-43.args").find("--array=0-0\n"), std::string::npos);
    EXPECT_NE(ReadFile(bin + "sbatch-43.args").find("\n" + job + "task-2.sh\n"), std::string::npos);
    EXPECT_FALSE(fs::exists(bin + "sbatch-44.args"));
    // The 2 moves the second array on in the shared task file: its position 0 is the batch's task
    // 2, which writes 2.out and reports as index 12.
    EXPECT_EQ(ReadFile(job + "task-2.sh"),
              SlurmScript::Text("/opt/it's/converter", job + "tasks", 2));

    WriteFile(bin + "queue", "43_0 RUNNING\n");
    for (const char* k : {"0", "1", "2"}) {
        WriteFile(job + k + ".out", std::string("line of ") + k + "\n");
    }
    Show("42_0", "COMPLETED", "0:0");
    Show("42_1", "FAILED", "1:0");
    EXPECT_TRUE(PollUntil(*launcher, [&] { return ends.size() == 2 && lines.size() == 3; }));
    EXPECT_EQ(ends[10].first, 0);
    EXPECT_EQ(ends[11].first, 1);
    EXPECT_EQ(lines[12], (Args{"line of 2"}));
    launcher->StopAll(true);
    // One scancel call names both jobs.
    EXPECT_EQ(ReadFile(bin + "scancel.log"), "42 43\n");
    WriteFile(bin + "queue", "");
    Show("43_0", "CANCELLED", "0:15");
    EXPECT_FALSE(PollUntil(*launcher, [] { return false; }));
    // A task ended by a signal has no exit code of its own, so it is told as -1, with the signal
    // of "0:15" added to the state.
    EXPECT_EQ(ends[12].first, -1);
    EXPECT_EQ(ends[12].second, "CANCELLED (signal 15)");
    EXPECT_FALSE(fs::exists(job));
}

// Ctrl+C cancels what waits and interrupts what runs, a second one interrupts again, and a stop
// at once, or a launcher dropped halfway, cancels the job outright.
TEST_F(SlurmLauncherTest, StopsCancelTheJob) {
    {
        const std::unique_ptr<WorkerLauncher> launcher =
            Started({}, {{.index = 0, .arguments = {"a"}}, {.index = 1, .arguments = {"b"}}});
        ASSERT_TRUE(launcher);
        launcher->StopAll(false);
        // The waiting tasks are cancelled before the running ones are interrupted, so none of them
        // can start in a place that an interrupt frees. With --full the signal reaches the batch
        // script and its child processes.
        EXPECT_EQ(ReadFile(bin + "scancel.log"), "--state=PENDING 42\n--signal=INT --full 42\n");
        launcher->StopAll(false);  // the workers' second Ctrl+C
        launcher->StopAll(true);
        // The second interrupt does not cancel the waiting tasks again, and the stop at once adds
        // a plain cancel of the whole job.
        EXPECT_EQ(ReadFile(bin + "scancel.log"),
                  "--state=PENDING 42\n--signal=INT --full 42\n--signal=INT --full 42\n42\n");
    }
    // Clears the first launcher's cancels, so the log read at the end holds only what the second
    // one did.
    fs::remove(bin + "scancel.log");
    {
        // Goes out of scope without a stop or a poll, so the cancel has to come from its
        // destruction.
        const std::unique_ptr<WorkerLauncher> launcher =
            Started({}, {{.index = 0, .arguments = {"a"}}});
        ASSERT_TRUE(launcher);
    }
    EXPECT_EQ(ReadFile(bin + "scancel.log"), "43\n");  // the second job
}

// A refused submission says sbatch's reason and leaves no job folder.
TEST_F(SlurmLauncherTest, RefusedSubmissionGivesSbatchsReason) {
    // Takes the place of the sbatch from SetUp, and has to do so before Start submits.
    Fake("sbatch", "echo 'sbatch: error: invalid partition specified: gpu' >&2; exit 1");
    std::string error;
    const std::unique_ptr<WorkerLauncher> launcher = MakeSlurmLauncher({}, out.path(), &error);
    ASSERT_TRUE(launcher) << error;
    // The launcher itself was made without trouble; the refusal only comes when Start submits.
    EXPECT_FALSE(launcher->Start("/opt/converter", {{.index = 0, .arguments = {"a"}}}, &error));
    EXPECT_EQ(error, "sbatch refused the batch: sbatch: error: invalid partition specified: gpu");
    // The job folder lies in this directory, so an empty directory shows that the failed Start
    // left nothing behind.
    EXPECT_TRUE(fs::is_empty(out.path()));
}

}  // namespace
