#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>
#include <sstream>

#include "cli/BatchOptions.h"
#include "cli/SlurmLauncher.h"
#include "cli/SlurmTask.h"
#include "cli/SlurmTaskFile.h"
#include "platform/FileSystems.h"
#include "platform/HostName.h"
#include "platform/Process.h"
#include "support/FakeCommands.h"
#include "support/TempDir.h"

namespace {

namespace fs = std::filesystem;

// Stand-ins for Slurm's commands, alone on PATH.
class SlurmRefusal : public ::testing::Test {
protected:
    FakeCommands commands;
    TempDir out;

    void FakeCommand(const std::string& name, const std::string& output = "") {
        commands.Add(name, "printf '%s' '" + output + "'");
    }
    std::string Refusal(const std::string& folder) {
        std::string error;
        const std::unique_ptr<WorkerLauncher> launcher =
            MakeSlurmLauncher(BatchOptions{}, folder, &error);
        return launcher ? std::string("(accepted)") : error;
    }
};

// Each missing command is named, the present ones are not, and so is the package to install.
TEST_F(SlurmRefusal, MissingCommandsAreNamedWithTheirPackage) {
    struct Case {
        std::vector<std::string> present;
        std::string named;  // "" when accepted
    };
    const Case cases[] = {
        {{}, "sbatch, squeue, scontrol, scancel"},
        {{"squeue", "scontrol", "scancel"}, "PATH: sbatch ("},
        {{"sbatch", "squeue", "scancel"}, "PATH: scontrol ("},
        {{"sbatch", "squeue", "scontrol", "scancel"}, ""},
    };
    for (const Case& c : cases) {
        for (const fs::directory_entry& e : fs::directory_iterator(commands.folder())) {
            fs::remove(e.path());
        }
        for (const std::string& name : c.present) {
            FakeCommand(name);
        }
        const std::string refusal = Refusal(out.path());
        if (c.named.empty()) {
            EXPECT_EQ(refusal, "(accepted)");
            continue;
        }
        EXPECT_NE(refusal.find(c.named), std::string::npos) << refusal;
        EXPECT_NE(refusal.find("slurm-client"), std::string::npos) << refusal;
    }
}

// A folder in one machine's memory is refused once the cluster has another node, and only then.
TEST_F(SlurmRefusal, MemoryFolderIsRefusedWhenAnotherNodeRuns) {
    const std::string shm = "/dev/shm";
    if (const std::optional<MountEntry> m = MountHolding(shm); !m || m->type != "tmpfs") {
        GTEST_SKIP() << shm << " is no tmpfs here";
    }
    for (const char* name : {"sbatch", "squeue", "scontrol", "scancel"}) {
        FakeCommand(name);
    }
    FakeCommand("sinfo", ShortHostName() + "\n");
    EXPECT_EQ(Refusal(shm), "(accepted)");
    EXPECT_EQ(Refusal(out.path()), "(accepted)");

    FakeCommand("sinfo", ShortHostName() + "\nnode-b\n");
    const std::string refusal = Refusal(shm);
    EXPECT_NE(refusal.find("the output folder /dev/shm is on tmpfs"), std::string::npos) << refusal;
    EXPECT_NE(refusal.find("node-b"), std::string::npos) << refusal;
    EXPECT_EQ(Refusal(out.path()), "(accepted)");  // ext4, NFS... may well be shared
}

// A node that does not see the job folder says which folder and which node, and fails.
TEST(SlurmTaskRun, MissingMarkerNamesTheOutputFolderAndTheNode) {
    TempDir out;
    const std::string jobFolder = out / ".converter-slurm-1-abcdef/";
    fs::create_directory(jobFolder);
    WriteFile(jobFolder + "tasks", SlurmTaskFile::Encode({{"/", "--version"}}));
    const std::string program = std::string(std::getenv("PROGRAM_DIR")) + "/converter";
    const ProgramResult r = RunProgram({program, "--run-task", jobFolder + "tasks", "0"}, 60000);
    EXPECT_EQ(r.exitCode, 1) << r.err;
    const std::string text =
        "the output folder " + out.path() + " is not shared with node " + ShortHostName();
    EXPECT_NE(r.out.find(text), std::string::npos) << r.out;
    EXPECT_NE(r.err.find(text), std::string::npos) << r.err;
}

// With the marker the task runs as the batch mode with its arguments, in the folder it was
// submitted from, its output and errors in its own files of the job folder.
TEST(SlurmTaskRun, TaskRunsItsArgumentsInTheSubmittingFolder) {
    TempDir out, here;
    const std::string jobFolder = out / ".converter-slurm-1-abcdef/";
    fs::create_directory(jobFolder);
    WriteFile(jobFolder + "shared", "");
    WriteFile(here / "list.txt", "nosuch.avi\n");
    WriteFile(jobFolder + "tasks", SlurmTaskFile::Encode({{here.path(), "--version"},
                                                          {here.path(), "--batch", "--files-from",
                                                           "list.txt", "--output", out.path()}}));
    const std::string program = std::string(std::getenv("PROGRAM_DIR")) + "/converter";
    const ProgramResult version =
        RunProgram({program, "--run-task", jobFolder + "tasks", "0"}, 60000);
    EXPECT_EQ(version.exitCode, 0) << version.err;
    EXPECT_EQ(version.out, "");
    EXPECT_EQ(ReadFile(jobFolder + "0.out"), VersionText("converter"));
    // The list and the file it names are found from the submitting folder.
    // Task 0 of an array that starts at task 1.
    const ProgramResult batch =
        RunProgram({program, "--run-task", jobFolder + "tasks", "0", "1"}, 60000);
    EXPECT_EQ(batch.exitCode, 1) << ReadFile(jobFolder + "1.err");
    EXPECT_NE(ReadFile(jobFolder + "1.err").find(here / "nosuch.avi"), std::string::npos)
        << ReadFile(jobFolder + "1.err");
    EXPECT_NE(ReadFile(jobFolder + "1.out").find("1 refused"), std::string::npos);

    struct Case {
        std::vector<std::string> args;
        int code;
        std::string err;
    };
    const Case refused[] = {
        {{"--run-task", jobFolder + "tasks"}, 2, "needs a task file and a task number"},
        {{"--run-task", jobFolder + "tasks", "x1"}, 2, "needs a task file and a task number"},
        {{"--run-task", jobFolder + "tasks", "2"}, 1, "holds no task 2"},
        {{"--run-task", jobFolder + "tasks", "-1"}, 2, "needs a task file and a task number"},
        {{"--run-task", jobFolder + "tasks", "0", "x"}, 2, "needs a task file and a task number"},
        {{"--run-task", jobFolder + "tasks", "1", "2147483647"}, 2, "needs a task file"},
        {{"--run-task", jobFolder + "tasks", "1", "1"}, 1, "holds no task 2"},
        {{"--run-task", jobFolder + "none", "0"}, 1, "holds no task 0"},
    };
    for (const Case& c : refused) {
        std::ostringstream o, e;
        EXPECT_EQ(SlurmTask::Run(c.args, "", "converter", o, e), c.code) << c.args.back();
        EXPECT_NE(e.str().find(c.err), std::string::npos) << e.str();
    }
}

}  // namespace
