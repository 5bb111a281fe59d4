#pragma once

#include <cstddef>
#include <deque>
#include <functional>
#include <string>
#include <string_view>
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

// What a signal to a process group asks of its members.
enum class GroupSignal { Pause, Resume, Terminate, Interrupt, Kill };

// Sends the signal to every process of a group; ignored for group <= 0.
void SignalGroup(int group, GroupSignal signal);
// Sends the signal to every process of a session, whatever group it is in; ignored for
// session <= 0.
void SignalSession(int session, GroupSignal signal);
// The same for several sessions at once; with Leaders::Spared not to the sessions' leaders.
enum class Leaders { Included, Spared };
void SignalSessions(const std::vector<int>& sessions, GroupSignal signal,
                    Leaders leaders = Leaders::Included);

// True for the exit code of a program that a closed pipe ended.
bool EndedByBrokenPipe(int exitCode);

// The last lines a program wrote, each ended by CR or LF (empty lines skipped), bounded in number
// and in length, so that a chatty program cannot fill the memory.
class CapturedLines {
public:
    static constexpr std::size_t kLineBytes = 4096;

    explicit CapturedLines(std::size_t maxLines = 64) : maxLines_(maxLines) {}
    void Append(std::string_view text);
    // The kept lines, oldest first; an unfinished last line counts as one.
    std::vector<std::string> Lines() const;
    void Clear();

private:
    void Keep(std::string line);

    std::size_t maxLines_;
    std::deque<std::string> lines_;
    std::string partial_;
};

// How a child starts: where its standard streams come from and go to, the group it belongs to
// and what it gets when this process dies.
struct SpawnOptions {
    static constexpr int kNull = -1;       // /dev/null
    static constexpr int kPipe = -2;       // a pipe this process reads (out, err)
    static constexpr int kInherit = -3;    // this process's own stream
    static constexpr int kSameAsOut = -4;  // err only: the pipe or file of out
    // Each stream is one of the above or a descriptor the child gets as that stream.
    int in = kNull;
    int out = kInherit;
    int err = kInherit;

    static constexpr int kOwnSession = -1;  // leads a session of its own, far from any terminal
    static constexpr int kNewGroup = 0;     // leads a new process group in this session
    // One of the above, or the number of a group of this session to join.
    int group = kOwnSession;
    ParentDeath onParentDeath = ParentDeath::Nothing;
    // The child's group is killed when the object goes while the child runs.
    bool killOnDestroy = false;
};

// The file a bare program name runs, searched in PATH as a shell would; empty when none.
std::string FindProgramInPath(const std::string& name);

// A started child process, always without a shell: argv[0] is the program's path, or a bare name
// looked up in PATH.
class ChildProcess {
public:
    ChildProcess() = default;
    ~ChildProcess();
    ChildProcess(const ChildProcess&) = delete;
    ChildProcess& operator=(const ChildProcess&) = delete;

    // False with "program: reason" in *error when it cannot start.
    bool Start(const std::vector<std::string>& argv, const SpawnOptions& options,
               std::string* error);
    // In its own session, reading nothing; with captureOutput its standard output and error go to
    // one pipe that ReadOutput drains, else they are this process's own.
    bool Start(const std::vector<std::string>& argv, std::string* error, bool captureOutput = false,
               ParentDeath onParentDeath = ParentDeath::Nothing);

    int pid() const { return pid_; }
    int group() const { return group_; }
    // This process's ends of the pipes asked for (non-blocking), -1 otherwise.
    int outFd() const { return out_; }
    int errFd() const { return err_; }
    // Becomes readable when the child ends, so that an event loop can watch it; -1 when the
    // system has no process descriptors.
    int exitFd() const { return pidfd_; }
    void CloseOut();
    void CloseErr();

    // Waits at most sliceMs for output and appends what came to *text. False once the output is
    // over (every writer closed it) or none is captured.
    bool ReadOutput(int sliceMs, std::string* text);
    // Takes what the error pipe holds now into errors(); false once it is over or not captured.
    bool DrainErrors();
    // The last lines of error output taken so far.
    const CapturedLines& errors() const { return errors_; }

    // Collects the exit status if the child has ended; true once it has.
    bool Reap();
    // Waits at most ms; true once the child has ended (its exit code kept).
    bool Wait(int ms);
    bool ended() const { return ended_; }
    bool running() const { return pid_ > 0 && !ended_; }
    // Exit code, or 128 + signal; -1 while running.
    int exitCode() const { return exitCode_; }

    // Signals the child's whole group (and the child itself, should it have left the group).
    void Signal(GroupSignal signal);
    // Kills the child's whole group and collects the child.
    void Kill();

private:
    void Reset();

    int pid_ = -1;
    int group_ = -1;
    int pidfd_ = -1;
    int out_ = -1;
    int err_ = -1;
    bool ended_ = false;
    bool killOnDestroy_ = false;
    int exitCode_ = -1;
    CapturedLines errors_;
};

// Waits at most timeoutMs until one of the descriptors can be read (or is closed); true when one
// can. Negative descriptors are left out.
bool WaitReadable(const std::vector<int>& fds, int timeoutMs);

// Appends what the (non-blocking) descriptor holds now; false at its end or on a lasting error.
bool ReadAvailable(int fd, std::string* to);

// A pipe from one child to another: both ends close on exec (a child gets its end as a stream).
// False when the system has none to give.
bool OpenPipe(int* readEnd, int* writeEnd);
// Closes a descriptor this process holds and sets it to -1.
void CloseDescriptor(int* fd);

// Hands over each complete line of the output read so far (ended by CR or LF; empty lines are
// skipped) and keeps the unfinished rest in pending.
void HandOverLines(std::string& pending, const std::function<void(std::string_view line)>& onLine);

// What a program run to its end printed and how it ended.
struct ProgramResult {
    bool started = false;
    bool stopped = false;   // shouldStop said so and the program's group was killed
    bool timedOut = false;  // killed at the time limit
    int exitCode = -1;
    std::string out;
    // Its error output, or why it did not start.
    std::string err;
    // Why it did not start.
    std::string error;
    bool ok() const { return started && !stopped && !timedOut && exitCode == 0; }
};

// Runs a program in a new process group that dies with this process, collecting its output and
// errors apart, asking shouldStop (if given) at least every 50 ms; the group is killed when
// shouldStop is true or after timeoutMs.
ProgramResult RunProgram(const std::vector<std::string>& argv, int timeoutMs,
                         const std::function<bool()>& shouldStop = {});

// Runs a program in its own session that dies with this process, its output and errors merged and
// handed over line by line (ended by CR or LF, the unfinished last one at the end), asking
// shouldStop at least every 50 ms; on stop the whole group is killed before this returns. A helper
// the program left holding the output does not keep the run alive after the program.
ProgramResult RunProgramByLines(const std::vector<std::string>& argv,
                                const std::function<void(std::string_view line)>& onLine,
                                const std::function<bool()>& shouldStop);
