#pragma once

#include <sys/types.h>

#include <functional>
#include <string>
#include <vector>

// A program the engine starts. Every program of one run shares a process group, so one signal
// reaches them all, and each dies with the engine (parent-death signal), so none outlives it.
class Subprocess {
public:
    static constexpr int kNull = -1;  // /dev/null
    static constexpr int kPipe = -2;  // a pipe the engine reads (out, err) or writes (in)

    struct Streams {
        int in = kNull;
        int out = kPipe;
        int err = kPipe;
    };

    Subprocess() = default;
    ~Subprocess();
    Subprocess(const Subprocess&) = delete;
    Subprocess& operator=(const Subprocess&) = delete;

    // group 0 makes the program lead a new process group; else it joins that group. argv[0] is
    // looked up in PATH when it holds no '/'. False with the reason in *error.
    bool Start(const std::vector<std::string>& argv, Streams streams, pid_t group,
               std::string* error);

    pid_t pid() const { return pid_; }
    pid_t group() const { return group_; }
    // The engine's ends of the pipes asked for (non-blocking), -1 otherwise.
    int outFd() const { return out_; }
    int errFd() const { return err_; }
    // Becomes readable when the program ends; -1 when the system has no process descriptors.
    int exitFd() const { return pidfd_; }
    void CloseOut();
    void CloseErr();

    // Collects the exit status if the program has ended; true once it has.
    bool Reap();
    // Waits at most ms for the end.
    bool WaitFor(int ms);
    bool ended() const { return ended_; }
    // Exit code, or 128 + signal number.
    int exitCode() const { return exitCode_; }

    // Kills the whole group and collects this program.
    void KillGroup();

private:
    pid_t pid_ = -1;
    pid_t group_ = -1;
    int out_ = -1;
    int err_ = -1;
    int pidfd_ = -1;
    bool ended_ = false;
    int exitCode_ = -1;
};

// Sends a signal to every process of a group; ignored for group <= 0.
void SignalGroup(pid_t group, int signal);

// What a short program printed and how it ended.
struct ProgramResult {
    bool started = false;
    bool stopped = false;   // shouldStop said so
    bool timedOut = false;  // killed at the time limit
    int exitCode = -1;
    std::string out;
    std::string err;
    bool ok() const { return started && !stopped && !timedOut && exitCode == 0; }
};

// Runs a program to its end, collecting its output, asking shouldStop (if given) at least every
// 50 ms; the program is killed when shouldStop is true or after timeoutMs.
ProgramResult RunProgram(const std::vector<std::string>& argv, int timeoutMs,
                         const std::function<bool()>& shouldStop = {});
