#include <gtest/gtest.h>

#include <filesystem>

#include "cli/SlurmScript.h"
#include "platform/Process.h"
#include "support/TempDir.h"

namespace {

const char* const kHostile[] = {
    "plain",
    "it's",
    "''",
    "a b\tc\nd",
    "$HOME `id` $(id) ${x}",
    "\\'\\",
    "\"double\" ; & | < > * ? ~ # !",
    "",
};

// A POSIX shell reads each quoted text back as the very text.
TEST(SlurmScript, QuotedTextIsReadBackByAShell) {
    for (const char* text : kHostile) {
        const ProgramResult r =
            RunProgram({"/bin/sh", "-c", "printf '%s' " + SlurmScript::Quoted(text)}, 10000);
        ASSERT_TRUE(r.ok()) << text << ": " << r.err;
        EXPECT_EQ(r.out, text);
    }
}

// The script runs the program at its hostile path with the task file and the array task's
// number, and nothing of either path runs as a command.
TEST(SlurmScript, ScriptRunsTheProgramWithTheTaskFileAndIndex) {
    TempDir dir;
    const std::string folder = dir / "it's $(touch pwned) \"x\"/";
    std::filesystem::create_directory(folder);
    const std::string program = folder + "echo 'prog'";
    std::filesystem::create_symlink("/bin/echo", program);
    const std::string taskFile = folder + "tasks `touch pwned`";
    const std::string script = dir / "task.sh";
    WriteFile(script, SlurmScript::Text(program, taskFile));
    EXPECT_EQ(SlurmScript::Text(program, taskFile).rfind("#!/bin/sh\n", 0), 0U);

    const ProgramResult r = RunProgram(
        {"/usr/bin/env", "-C", dir.path(), "SLURM_ARRAY_TASK_ID=7", "/bin/sh", script}, 10000);
    ASSERT_TRUE(r.ok()) << r.err;
    EXPECT_EQ(r.out, "--run-task " + taskFile + " 7\n");
    // An array after the first counts from its first task.
    WriteFile(script, SlurmScript::Text(program, taskFile, 1000));
    const ProgramResult later = RunProgram(
        {"/usr/bin/env", "-C", dir.path(), "SLURM_ARRAY_TASK_ID=7", "/bin/sh", script}, 10000);
    EXPECT_EQ(later.out, "--run-task " + taskFile + " 7 1000\n");
    EXPECT_FALSE(std::filesystem::exists(dir / "pwned"));
    EXPECT_FALSE(std::filesystem::exists(folder + "pwned"));
}

}  // namespace
