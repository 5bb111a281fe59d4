#pragma once

#include <deque>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "WorkerLauncher.h"
#include "platform/Process.h"

// The workers as children of this process, up to a number at once in list order. Each reads
// nothing, writes its machine lines to one pipe and its other words to another (told as error
// lines, or put on this process's error output when nobody follows them), leads a session of its
// own (the terminal's Ctrl+C reaches the coordinator alone, which passes it on; all the worker runs
// can be paused together) and is told to stop when this process dies.
class LocalLauncher : public WorkerLauncher {
public:
    explicit LocalLauncher(int jobs) : jobs_(jobs < 1 ? 1 : jobs) {}
    ~LocalLauncher() override;

    bool Start(const std::string& program, std::vector<WorkerTask> tasks,
               std::string* error) override;
    bool Poll(int timeoutMs, const WorkerEvents& events) override;
    void StopAll(bool atOnce) override;
    std::vector<int> Sessions() const override;

    // How many run now; for the coordinator's display and the tests.
    int running() const { return static_cast<int>(running_.size()); }

private:
    // One of a worker's pipes as it is read.
    struct Stream {
        std::string pending;  // what came after the last complete line
        bool over = false;
    };
    struct Worker {
        int index = 0;
        std::unique_ptr<ChildProcess> child;
        Stream out, err;
    };

    void StartWaiting();
    // Tells the lines the worker wrote; each stream is over at its end or once it has ended.
    void Drain(Worker& w, const WorkerEvents& events, bool ended);

    int jobs_;
    std::string program_;
    std::deque<WorkerTask> waiting_;
    std::vector<Worker> running_;
    // Ends to report that no running child makes: workers that never started.
    std::vector<std::pair<int, std::string>> unstarted_;
    bool stopping_ = false;
};
