#pragma once

#include <functional>
#include <string>
#include <vector>

// One worker: a run of the batch mode for one source file (or one piece of a disc or a join),
// told apart from the others by its index in list order.
struct WorkerTask {
    int index = 0;
    std::vector<std::string> arguments;  // after the program's name
};

// What a launcher tells of its workers while they run.
struct WorkerEvents {
    // A line the worker printed on its standard output, without its line break.
    std::function<void(int index, const std::string& line)> line;
    // A line it wrote on its standard error (a warning), without its line break; the coordinator
    // prints it above its display, which words written straight to the terminal would break.
    std::function<void(int index, const std::string& line)> errorLine;
    // The worker ended: exitCode as the batch mode's (0, 1, 2, 130), or -1 when it never ran or
    // was lost, with state saying why ("CANCELLED", "NODE_FAIL", "killed by SIGKILL"...).
    std::function<void(int index, int exitCode, const std::string& state)> ended;
};

// Runs the workers of a batch: on this machine, up to a number at once, or on a cluster.
class WorkerLauncher {
public:
    virtual ~WorkerLauncher() = default;
    // Takes the whole batch; false, with the reason in *error, when it cannot be started at all.
    virtual bool Start(const std::string& program, std::vector<WorkerTask> tasks,
                       std::string* error) = 0;
    // Waits up to timeoutMs for something to report and reports it; false once every task has
    // ended and been reported.
    virtual bool Poll(int timeoutMs, const WorkerEvents& events) = 0;
    // Asks every running or waiting task to stop (Ctrl+C); atOnce ends them without grace.
    virtual void StopAll(bool atOnce) = 0;
    // The sessions of the workers running on this machine now, each holding all that its worker
    // runs; empty where they run elsewhere.
    virtual std::vector<int> Sessions() const { return {}; }
};
