#pragma once

#include <ostream>
#include <string>
#include <vector>

// How a node runs one task of a cluster batch: `--run-task <job folder>/tasks <index>`, the job
// folder being the one the submitting machine made inside the output folder.
namespace SlurmTask {

// The job folder's files.
inline constexpr const char* kTaskFile = "tasks";
inline constexpr const char* kMarker = "shared";
inline constexpr const char* kScript = "task.sh";

// What task k writes there itself, and what Slurm writes of it (when the folder's path lets it).
std::string OutputFile(const std::string& jobFolder, int k);
std::string ErrorFile(const std::string& jobFolder, int k);
std::string SlurmFile(const std::string& jobFolder, int k);
// The pattern sbatch makes each task's SlurmFile of: %a is its index.
std::string SlurmFilePattern(const std::string& jobFolder);

bool IsTaskCommand(const std::vector<std::string>& args);
// Runs the batch mode with the task's arguments in the folder the batch was submitted from; the
// batch mode's exit code.
int Run(const std::vector<std::string>& args, const std::string& programFolder,
        const std::string& programName, std::ostream& out, std::ostream& err);

// Why a task could not run: the node does not see the files the batch made.
std::string NotSharedText(const std::string& outputFolder, const std::string& node);

}  // namespace SlurmTask
