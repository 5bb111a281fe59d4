#pragma once

#include <map>
#include <optional>
#include <string>
#include <string_view>

// What Slurm's own commands say of the tasks of a job array.
namespace SlurmStatus {

// One task as scontrol or sacct tells it.
struct TaskRecord {
    std::string state;  // "PENDING", "RUNNING", "COMPLETED", "FAILED", "CANCELLED"...
    int exitCode = 0;   // ExitCode=N:S
    int signal = 0;
    std::string node;  // where it ran; empty before it did
};

// The output of `squeue -h -j <job> -r -o '%i %T'`: each task's state by its index, ranges such as
// 123_[2-5,7%2] taken apart; lines of other jobs are left out.
std::map<int, std::string> ParseQueue(std::string_view text, std::string_view job);
// The output of `scontrol show job <job>_<k>`; nothing when it holds no state.
std::optional<TaskRecord> ParseJobRecord(std::string_view text);
// The output of `sacct -n -P -X -j <job>_<k> -o State,ExitCode,NodeList`.
std::optional<TaskRecord> ParseAccounting(std::string_view text);
// How many tasks one job array may hold, from `scontrol show config`: MaxArraySize (indexes run
// up to one less) and a max_array_tasks of SchedulerParameters; Slurm's default 1001 when the text
// names neither. 0: the cluster takes no arrays.
int ArrayLimit(std::string_view config);

// True once a task in that state will never run again.
bool IsFinished(std::string_view state);

// A task's end as the batch tells it: the worker's exit code when it ran to its end, else -1 with
// the reason.
struct WorkerEnd {
    int exitCode = -1;
    std::string state;
};
// sawOutput: the task made its output file in the job folder; lastError: the last line it (or
// Slurm) wrote of errors.
WorkerEnd EndOf(const TaskRecord& end, bool sawOutput, const std::string& outputFolder,
                const std::string& lastError);

}  // namespace SlurmStatus
