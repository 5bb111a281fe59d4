#pragma once

#include <string>
#include <vector>

// The number the system knows this process by.
int CurrentProcessId();

// A tool's stop signals (terminate, interrupt, hang-up) go to the handler; a closed pipe is no
// reason to die.
void HandleStopSignals(void (*handler)(int));

// For a child between fork and exec (safe there): ignored signals and the mask survive exec, and
// a program expects the defaults.
void RestoreDefaultSignals();

// What a child gets when the process that started it dies: nothing (it runs on), SIGKILL, or
// SIGTERM, which the tools take as a stop request and so end cleanly.
enum class ParentDeath { Nothing, Kill, Stop };

// A started child process, without a shell and without a terminal.
class ChildProcess {
public:
    ChildProcess() = default;
    ~ChildProcess();
    ChildProcess(const ChildProcess&) = delete;
    ChildProcess& operator=(const ChildProcess&) = delete;

    // argv[0] is the program's path (a bare name is looked up in PATH); false with the reason in
    // *error when it cannot start. With captureOutput the child's standard output and error go
    // to one pipe that ReadOutput drains; otherwise they are this process's own. onParentDeath
    // says what the system sends the child when this process dies, however it dies.
    bool Start(const std::vector<std::string>& argv, std::string* error, bool captureOutput = false,
               ParentDeath onParentDeath = ParentDeath::Nothing);
    // Waits at most sliceMs for captured output and appends what came to *text. False once the
    // output is over (every writer closed it) or none is captured.
    bool ReadOutput(int sliceMs, std::string* text);
    // Waits at most sliceMs; true once the process has ended (its exit code kept).
    bool Wait(int sliceMs);
    bool running() const { return pid_ > 0 && !ended_; }
    // Exit code, or 128 + signal; -1 while running.
    int exitCode() const { return exitCode_; }
    int pid() const { return pid_; }
    void Kill();

private:
    int pid_ = -1;
    int pidfd_ = -1;
    int outputFd_ = -1;
    bool ended_ = false;
    int exitCode_ = -1;
};
