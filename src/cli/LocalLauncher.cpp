#include "LocalLauncher.h"

#include <algorithm>
#include <functional>
#include <iostream>

namespace {

// The batch mode's own codes; a higher one is a signal's end (128 + its number).
constexpr int kHighestOwnCode = 130;
// How often a worker's end is looked for where the system gives no descriptor to watch.
constexpr int kCollectSliceMs = 20;

std::string StateOf(int exitCode) {
    return exitCode > kHighestOwnCode ? "ended by signal " + std::to_string(exitCode - 128) : "";
}

using Tell = std::function<void(const std::string& line)>;

// Tells the complete lines the pipe holds now; true once it is over, its unfinished rest told
// too. Once its writer has ended, what it wrote is all in the pipe: a tool of its that still
// holds the pipe must not keep the worker's end from being told.
bool DrainPipe(int fd, std::string& pending, bool writerEnded, const Tell& tell) {
    const bool open = ReadAvailable(fd, &pending);
    HandOverLines(pending, [&](std::string_view line) { tell(std::string(line)); });
    if (open && !writerEnded) {
        return false;
    }
    if (!pending.empty()) {
        tell(pending);
    }
    pending.clear();
    return true;
}

}  // namespace

LocalLauncher::~LocalLauncher() {
    for (Worker& w : running_) {
        w.child->Kill();
    }
}

bool LocalLauncher::Start(const std::string& program, std::vector<WorkerTask> tasks,
                          std::string* error) {
    if (program.empty()) {
        *error = "the program's own path is unknown, so no worker can be started";
        return false;
    }
    program_ = program;
    waiting_.assign(std::make_move_iterator(tasks.begin()), std::make_move_iterator(tasks.end()));
    StartWaiting();
    return true;
}

void LocalLauncher::StartWaiting() {
    while (!stopping_ && !waiting_.empty() && static_cast<int>(running_.size()) < jobs_) {
        WorkerTask task = std::move(waiting_.front());
        waiting_.pop_front();
        std::vector<std::string> argv{program_};
        argv.insert(argv.end(), task.arguments.begin(), task.arguments.end());
        SpawnOptions options;
        options.in = SpawnOptions::kNull;
        options.out = SpawnOptions::kPipe;
        options.err = SpawnOptions::kPipe;
        options.group = SpawnOptions::kOwnSession;
        options.onParentDeath = ParentDeath::Stop;
        options.killOnDestroy = true;
        auto child = std::make_unique<ChildProcess>();
        std::string error;
        if (!child->Start(argv, options, &error)) {
            unstarted_.emplace_back(task.index, error);
            continue;
        }
        running_.push_back({task.index, std::move(child), {}, {}});
    }
}

void LocalLauncher::Drain(Worker& w, const WorkerEvents& events, bool ended) {
    const Tell toOut = [&](const std::string& line) {
        if (events.line) {
            events.line(w.index, line);
        }
    };
    const Tell toErr = [&](const std::string& line) {
        if (events.errorLine) {
            events.errorLine(w.index, line);
        } else {
            std::cerr << line << '\n' << std::flush;
        }
    };
    if (!w.out.over && DrainPipe(w.child->outFd(), w.out.pending, ended, toOut)) {
        w.out.over = true;
        w.child->CloseOut();
    }
    if (!w.err.over && DrainPipe(w.child->errFd(), w.err.pending, ended, toErr)) {
        w.err.over = true;
        w.child->CloseErr();
    }
}

bool LocalLauncher::Poll(int timeoutMs, const WorkerEvents& events) {
    if (!unstarted_.empty()) {
        for (const auto& [index, why] : unstarted_) {
            if (events.ended) {
                events.ended(index, -1, why);
            }
        }
        unstarted_.clear();
        return true;
    }
    if (running_.empty() && waiting_.empty()) {
        return false;
    }
    std::vector<int> fds;
    bool collecting = false;
    for (const Worker& w : running_) {
        if (!w.out.over) {
            fds.push_back(w.child->outFd());
        }
        if (!w.err.over) {
            fds.push_back(w.child->errFd());
        }
        if (w.child->exitFd() >= 0) {
            fds.push_back(w.child->exitFd());
        } else {
            collecting = true;
        }
    }
    WaitReadable(fds, collecting ? std::min(timeoutMs, kCollectSliceMs) : timeoutMs);
    for (Worker& w : running_) {
        Drain(w, events, w.child->Reap());
    }
    // A worker is over once both its pipes are over and it has ended, in that order, so that
    // every line it wrote is told before its end.
    for (auto it = running_.begin(); it != running_.end();) {
        if (!it->out.over || !it->err.over || !it->child->Reap()) {
            ++it;
            continue;
        }
        const int index = it->index;
        const int code = it->child->exitCode();
        it = running_.erase(it);
        if (events.ended) {
            events.ended(index, code, StateOf(code));
        }
    }
    StartWaiting();
    return true;
}

void LocalLauncher::StopAll(bool atOnce) {
    stopping_ = true;
    for (const WorkerTask& t : waiting_) {
        unstarted_.emplace_back(t.index, "not started");
    }
    waiting_.clear();
    for (Worker& w : running_) {
        if (atOnce) {
            w.child->Signal(GroupSignal::Kill);
        } else {
            w.child->Signal(GroupSignal::Interrupt);
        }
    }
}

std::vector<int> LocalLauncher::Sessions() const {
    std::vector<int> sessions;
    for (const Worker& w : running_) {
        sessions.push_back(w.child->pid());
    }
    return sessions;
}
