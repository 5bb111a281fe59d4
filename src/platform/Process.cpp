/*
 * Runs a child program to its end and gathers what it prints, either whole or line by line.
 * RunProgram and RunProgramByLines only fill in RunRules; RunToEnd then starts the child and
 * alternates between reading its pipes, checking for its end and asking whether to stop.
 * CapturedLines separately keeps a bounded tail of output.
 */
#include "Process.h"

#include <chrono>

void CapturedLines::Keep(std::string line) {
    if (line.empty() || maxLines_ == 0) {
        return;
    }
    lines_.push_back(std::move(line));
    while (lines_.size() > maxLines_) {
        lines_.pop_front();
    }
}

// Text may arrive cut anywhere, so partial_ carries the unfinished line to the next call. Bytes
// past kLineBytes are dropped until the line ends. CR LF ends a line twice, and Keep discards the
// empty second one.
void CapturedLines::Append(std::string_view text) {
    for (const char c : text) {
        if (c == '\r' || c == '\n') {
            Keep(std::move(partial_));
            partial_.clear();
        } else if (partial_.size() < kLineBytes) {
            partial_ += c;
        }
    }
}

std::vector<std::string> CapturedLines::Lines() const {
    std::vector<std::string> lines(lines_.begin(), lines_.end());
    if (!partial_.empty()) {
        lines.push_back(partial_);
        // The unfinished line counts towards the limit: with a limit of 2, kept lines a and b and
        // partial c give b and c.
        if (lines.size() > maxLines_) {
            lines.erase(lines.begin());
        }
    }
    return lines;
}

void CapturedLines::Clear() {
    lines_.clear();
    partial_.clear();
}

// For "ab\r\ncd" this hands over "ab", skips the empty line between CR and LF, and leaves "cd".
// The view points into pending, so onLine must copy what it wants to keep.
void HandOverLines(std::string& pending, const std::function<void(std::string_view)>& onLine) {
    std::size_t start = 0;
    for (std::size_t i = 0; i < pending.size(); ++i) {
        if (pending[i] == '\r' || pending[i] == '\n') {
            if (i > start) {
                onLine(std::string_view(pending).substr(start, i - start));
            }
            start = i + 1;
        }
    }
    pending.erase(0, start);
}

namespace {

using Clock = std::chrono::steady_clock;

// The function pointers are borrowed from the caller and must outlive the run.
struct RunRules {
    SpawnOptions spawn;
    int timeoutMs = -1;  // none
    const std::function<bool()>* shouldStop = nullptr;
    const std::function<void(std::string_view)>* onLine = nullptr;
};

ProgramResult RunToEnd(const std::vector<std::string>& argv, const RunRules& rules) {
    ProgramResult result;
    ChildProcess p;
    if (!p.Start(argv, rules.spawn, &result.error)) {
        result.err = result.error;
        return result;
    }
    result.started = true;
    const bool byLines = rules.onLine != nullptr && *rules.onLine;
    // Without a limit this time is already past, so the check below tests timeoutMs first.
    const auto deadline = Clock::now() + std::chrono::milliseconds(rules.timeoutMs);
    bool outOpen = p.outFd() >= 0, errOpen = p.errFd() >= 0;
    auto read = [&] {
        outOpen = outOpen && ReadAvailable(p.outFd(), &result.out);
        errOpen = errOpen && ReadAvailable(p.errFd(), &result.err);
        if (byLines) {
            HandOverLines(result.out, *rules.onLine);
        }
    };
    while (true) {
        read();
        // Tested before the stop request and the deadline, so a program that has already ended is
        // reported as neither stopped nor timed out.
        if (p.Reap()) {
            // Once the program has ended, a helper it left may hold the pipes: read what is
            // there, then stop reading soon.
            for (int i = 0; i < 4 && (outOpen || errOpen); ++i) {
                WaitReadable({outOpen ? p.outFd() : -1, errOpen ? p.errFd() : -1}, i == 0 ? 5 : 0);
                read();
            }
            break;
        }
        if (rules.shouldStop != nullptr && *rules.shouldStop && (*rules.shouldStop)()) {
            result.stopped = true;
            break;
        }
        if (rules.timeoutMs >= 0 && Clock::now() >= deadline) {
            result.timedOut = true;
            break;
        }
        // Where the child's end cannot be watched through a descriptor, a shorter wait makes Reap
        // notice it soon.
        WaitReadable({outOpen ? p.outFd() : -1, errOpen ? p.errFd() : -1, p.exitFd()},
                     p.exitFd() >= 0 ? 50 : 10);
    }
    if (!p.ended()) {
        p.Kill();
    }
    // In line mode result.out holds only the unfinished last line by now, which is delivered
    // without its terminator.
    if (byLines && !result.out.empty()) {
        (*rules.onLine)(result.out);
        result.out.clear();
    }
    result.exitCode = p.exitCode();
    return result;
}

}  // namespace

ProgramResult RunProgram(const std::vector<std::string>& argv, int timeoutMs,
                         const std::function<bool()>& shouldStop) {
    RunRules rules;
    rules.spawn.out = SpawnOptions::kPipe;
    rules.spawn.err = SpawnOptions::kPipe;
    // A group of its own lets Kill reach the program's helpers without touching this process.
    rules.spawn.group = SpawnOptions::kNewGroup;
    rules.spawn.onParentDeath = ParentDeath::Kill;
    rules.timeoutMs = timeoutMs;
    rules.shouldStop = &shouldStop;
    return RunToEnd(argv, rules);
}

ProgramResult RunProgramByLines(const std::vector<std::string>& argv,
                                const std::function<void(std::string_view)>& onLine,
                                const std::function<bool()>& shouldStop) {
    RunRules rules;
    rules.spawn.out = SpawnOptions::kPipe;
    rules.spawn.err = SpawnOptions::kSameAsOut;
    // Killed with the tool, so a tool that dies cannot leave its helper at work.
    rules.spawn.onParentDeath = ParentDeath::Kill;
    rules.shouldStop = &shouldStop;
    rules.onLine = &onLine;
    return RunToEnd(argv, rules);
}
