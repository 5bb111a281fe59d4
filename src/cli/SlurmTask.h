#pragma once

#include <optional>
#include <ostream>
#include <string>
#include <vector>

// How a node runs one task of a cluster batch: `--run-task <job folder>/tasks <index> [<offset>]`
// runs task index + offset, the job folder being the one the submitting machine made inside the
// output folder.
namespace SlurmTask {

// The job folder's files.
inline constexpr const char* kTaskFile = "tasks";
inline constexpr const char* kMarker = "shared";
// The batch script of the array that starts with task first.
std::string ScriptFile(const std::string& jobFolder, int first);

// What task k writes there itself.
std::string OutputFile(const std::string& jobFolder, int k);
std::string ErrorFile(const std::string& jobFolder, int k);
// Task k's exit code, written once its output and errors are all in their files: the submitting
// machine knows the end without waiting for Slurm to tell it.
std::string EndFile(const std::string& jobFolder, int k);
// The exit code EndFile holds; nothing while it is not (wholly) written.
std::optional<int> ReadEnd(const std::string& jobFolder, int k);
// What Slurm writes of the task of that index in that array job (when the folder's path lets it).
std::string SlurmFile(const std::string& jobFolder, const std::string& job, int index);
// The pattern sbatch makes each task's SlurmFile of: %A is the array's job, %a the index.
std::string SlurmFilePattern(const std::string& jobFolder);

bool IsTaskCommand(const std::vector<std::string>& args);
// Runs the batch mode with the task's arguments in the folder the batch was submitted from; the
// batch mode's exit code.
int Run(const std::vector<std::string>& args, const std::string& programFolder,
        const std::string& programName, std::ostream& out, std::ostream& err);

// Why a task could not run: the node does not see the files the batch made.
std::string NotSharedText(const std::string& outputFolder, const std::string& node);

}  // namespace SlurmTask
