/*
 * Starts child programs with fork and exec, signals them by group or session, collects their
 * output and reaps them. Start resolves the program file and the descriptors before the fork, and
 * ExecChild sends an exec failure back over a pipe, so Start returns only once the outcome is
 * known. From then on the object holds the read ends, the child's id and group, and a pidfd when
 * the kernel gives one. ReadOutput and DrainErrors empty the pipes, while Reap, Wait and Kill
 * share ended_ and exitCode_, which keep a collected child from being waited for again.
 */
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <thread>

#include "Process.h"
#include "ProcessTimes.h"

int CurrentProcessId() {
    return static_cast<int>(::getpid());
}

void HandleStopSignals(void (*handler)(int)) {
    // The flags stay zero, so SA_RESTART is off and a blocking call such as poll returns with
    // EINTR when a stop signal arrives.
    struct sigaction sa {};
    sa.sa_handler = handler;
    sigemptyset(&sa.sa_mask);
    for (int s : {SIGTERM, SIGINT, SIGHUP}) {
        ::sigaction(s, &sa, nullptr);
    }
    ::signal(SIGPIPE, SIG_IGN);
}

// Exec resets caught signals by itself but keeps ignored ones ignored. Without this a child would
// inherit the SIG_IGN that HandleStopSignals sets for SIGPIPE.
void RestoreDefaultSignals() {
    for (int s = 1; s < NSIG; ++s) {
        if (s != SIGKILL && s != SIGSTOP) {
            ::signal(s, SIG_DFL);
        }
    }
    // The blocked mask survives exec too, so it is emptied separately.
    sigset_t none;
    sigemptyset(&none);
    ::sigprocmask(SIG_SETMASK, &none, nullptr);
}

namespace {

int SignalNumber(GroupSignal signal) {
    switch (signal) {
        case GroupSignal::Pause:
            return SIGSTOP;
        case GroupSignal::Resume:
            return SIGCONT;
        case GroupSignal::Terminate:
            return SIGTERM;
        case GroupSignal::Interrupt:
            return SIGINT;
        case GroupSignal::Kill:
            break;
    }
    return SIGKILL;
}

void CloseFd(int* fd) {
    if (*fd >= 0) {
        ::close(*fd);
        *fd = -1;
    }
}

// Folds both kinds of ending into one number as shells do: exit(3) gives 3, death by SIGKILL (9)
// gives 128 + 9 = 137.
int ExitCodeOf(int status) {
    return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}

// The file exec will run: a path as it is, a bare name searched in PATH as a shell would, but
// never handed to a shell when it is no program.
std::string ProgramFile(const std::string& name, int* error) {
    // A path is not checked here and *error stays untouched; a bad one shows up when exec fails.
    if (name.find('/') != std::string::npos) {
        return name;
    }
    const char* path = std::getenv("PATH");
    const std::string dirs = path != nullptr ? path : "/usr/local/bin:/usr/bin:/bin";
    *error = ENOENT;
    // An empty entry means the current folder, and the <= lets a trailing one count. With ":/bin"
    // the first round has start = end = 0 and tries ".", the second takes 1 to 5, "/bin", and
    // start = 6 ends the loop.
    for (std::size_t start = 0; start <= dirs.size();) {
        const std::size_t end = std::min(dirs.find(':', start), dirs.size());
        const std::string dir = end > start ? dirs.substr(start, end - start) : ".";
        const std::string file = dir + "/" + name;
        struct stat st {};
        // A file that may not be executed does not end the search, but it turns the final reason
        // from "not found" into "permission denied".
        if (::stat(file.c_str(), &st) == 0 && S_ISREG(st.st_mode)) {
            if (::access(file.c_str(), X_OK) == 0) {
                return file;
            }
            *error = EACCES;
        }
        start = end + 1;
    }
    return {};
}

// Filled in before the fork, because the child must not allocate memory: another thread may have
// held the allocator's lock at that moment. The pointers borrow from Start's locals, which the
// child has in its own copy.
struct ChildSetup {
    const char* file;
    char* const* args;
    int fds[3];
    int group;
    int deathSignal;  // 0 for none
    pid_t parent;
    int report;
};

// Between fork and exec: only calls that are safe there.
[[noreturn]] void ExecChild(const ChildSetup& s) {
    if (s.deathSignal != 0) {
        ::prctl(PR_SET_PDEATHSIG, s.deathSignal);
        // The parent may have gone before the signal was asked for.
        if (::getppid() != s.parent) {
            ::_exit(127);
        }
    }
    if (s.group == SpawnOptions::kOwnSession) {
        ::setsid();
    } else {
        ::setpgid(0, s.group);
    }
    // dup2 leaves the new descriptor open across exec. Onto the same number it does nothing, so
    // there the close-on-exec flag has to be cleared by hand.
    for (int target = 0; target < 3; ++target) {
        if (s.fds[target] < 0) {
            continue;  // inherited as it is
        }
        if (s.fds[target] != target) {
            ::dup2(s.fds[target], target);
        } else {
            ::fcntl(target, F_SETFD, 0);
        }
    }
    RestoreDefaultSignals();
    ::execv(s.file, s.args);
    // Reached only when exec failed. On success the report pipe closes by its close-on-exec flag
    // and the parent reads no bytes.
    const int e = errno;
    [[maybe_unused]] const ssize_t w = ::write(s.report, &e, sizeof e);
    ::_exit(127);
}

}  // namespace

std::string FindProgramInPath(const std::string& name) {
    int error = 0;
    return name.empty() || name.find('/') != std::string::npos ? std::string()
                                                               : ProgramFile(name, &error);
}

void SignalGroup(int group, GroupSignal signal) {
    // Zero would make kill address the caller's own group, and a negative number would turn into a
    // single process id.
    if (group > 0) {
        ::kill(-group, SignalNumber(signal));
    }
}

void SignalSession(int session, GroupSignal signal) {
    SignalSessions({session}, signal);
}

void SignalSessions(const std::vector<int>& sessions, GroupSignal signal, Leaders leaders) {
    // A member may start another between the look and the signal: look again until nothing new
    // turns up (a few rounds at most, against a session that forks without end).
    std::vector<int> signalled;
    // A session's id is its leader's process id, so listing the sessions as already signalled
    // passes over their leaders.
    if (leaders == Leaders::Spared) {
        signalled = sessions;
    }
    for (int round = 0; round < 3; ++round) {
        bool found = false;
        for (const ProcessCpuTime& member : SessionCpuTimes(sessions)) {
            // Each process id gets the signal once at most, even when it is still alive in the
            // next round.
            if (std::find(signalled.begin(), signalled.end(), member.pid) == signalled.end()) {
                ::kill(member.pid, SignalNumber(signal));
                signalled.push_back(member.pid);
                found = true;
            }
        }
        if (!found) {
            break;
        }
    }
}

// SIGPIPE is 13, so this is 141 as ExitCodeOf builds it. A program that itself exits with 141
// looks the same.
bool EndedByBrokenPipe(int exitCode) {
    return exitCode == 128 + SIGPIPE;
}

ChildProcess::~ChildProcess() {
    if (killOnDestroy_ && running()) {
        Kill();
    }
    Reset();
}

// Closes descriptors only; the child's id, exit code and collected errors stay readable.
void ChildProcess::Reset() {
    CloseOut();
    CloseErr();
    CloseFd(&pidfd_);
}

void ChildProcess::CloseOut() {
    CloseFd(&out_);
}

void ChildProcess::CloseErr() {
    CloseFd(&err_);
}

bool ChildProcess::Start(const std::vector<std::string>& argv, std::string* error,
                         bool captureOutput, ParentDeath onParentDeath) {
    SpawnOptions o;
    if (captureOutput) {
        o.out = SpawnOptions::kPipe;
        o.err = SpawnOptions::kSameAsOut;
    }
    o.onParentDeath = onParentDeath;
    return Start(argv, o, error);
}

// On failure the object's members stay as they were, since they are replaced only after exec has
// succeeded.
bool ChildProcess::Start(const std::vector<std::string>& argv, const SpawnOptions& options,
                         std::string* error) {
    if (argv.empty() || running()) {
        *error = "nothing to start";
        return false;
    }
    int searchError = 0;
    const std::string file = ProgramFile(argv[0], &searchError);
    if (file.empty()) {
        *error = argv[0] + ": " + std::strerror(searchError);
        return false;
    }
    // The pointers refer to argv's own strings, so argv must stay unchanged until the fork.
    std::vector<char*> args;
    for (const std::string& a : argv) {
        args.push_back(const_cast<char*>(a.c_str()));
    }
    args.push_back(nullptr);

    int devNull = -1;
    int pipes[3][2] = {{-1, -1}, {-1, -1}, {-1, -1}};  // [stream][read end, write end]
    // Touches only what Start opened, never descriptors the caller passed in. CloseFd sets each to
    // -1, so unopened ends are skipped.
    auto closeAll = [&] {
        CloseFd(&devNull);
        for (auto& p : pipes) {
            CloseFd(&p[0]);
            CloseFd(&p[1]);
        }
    };
    auto fail = [&](const std::string& why) {
        *error = argv[0] + ": " + why;
        closeAll();
        return false;
    };
    int childFds[3] = {options.in, options.out, options.err};
    // The order matters: output is settled before errors, so kSameAsOut copies a real descriptor.
    // If the output pipe's write end is 7, errors get 7 as well.
    for (int i = 0; i < 3; ++i) {
        int& fd = childFds[i];
        if (fd == SpawnOptions::kSameAsOut) {
            fd = i == 2 ? childFds[1] : SpawnOptions::kNull;
        }
        if (fd == SpawnOptions::kNull) {
            if (devNull < 0) {
                devNull = ::open("/dev/null", O_RDWR | O_CLOEXEC);
            }
            fd = devNull;
        } else if (fd == SpawnOptions::kPipe && i > 0) {
            // Both ends close on exec: only the child's duplicate on its stream stays open in it.
            if (::pipe2(pipes[i], O_CLOEXEC) != 0) {
                return fail(std::strerror(errno));
            }
            ::fcntl(pipes[i][0], F_SETFL, O_NONBLOCK);
            fd = pipes[i][1];
        } else if (fd == SpawnOptions::kPipe) {
            return fail("no pipe for standard input");
        }
        if (fd == SpawnOptions::kInherit) {
            fd = -1;
        } else if (fd < 0) {
            return fail("no file for a standard stream");
        }
    }
    int report[2];
    if (::pipe2(report, O_CLOEXEC) != 0) {
        return fail(std::strerror(errno));
    }
    const int deathSignal = options.onParentDeath == ParentDeath::Kill   ? SIGKILL
                            : options.onParentDeath == ParentDeath::Stop ? SIGTERM
                                                                         : 0;
    const ChildSetup setup{file.c_str(),  args.data(), {childFds[0], childFds[1], childFds[2]},
                           options.group, deathSignal, ::getpid(),
                           report[1]};
    const pid_t pid = ::fork();
    if (pid < 0) {
        const int e = errno;
        ::close(report[0]);
        ::close(report[1]);
        return fail(std::strerror(e));
    }
    if (pid == 0) {
        ExecChild(setup);
    }
    // Both sides set the group, so it holds whichever runs first.
    if (options.group != SpawnOptions::kOwnSession) {
        ::setpgid(pid, options.group == SpawnOptions::kNewGroup ? pid : options.group);
    }
    ::close(report[1]);
    // The read blocks until exec closes the child's end or an errno arrives. The parent's own
    // write end must be closed first, or end of file would never come.
    int childErrno = 0;
    ssize_t n;
    do {
        n = ::read(report[0], &childErrno, sizeof childErrno);
    } while (n < 0 && errno == EINTR);
    ::close(report[0]);
    // The failed child is reaped here, so it does not remain as a zombie.
    if (n > 0) {
        int status;
        while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
        }
        return fail(std::strerror(childErrno != 0 ? childErrno : ENOEXEC));
    }
    // While the parent kept a write end open, its reads would never see the end of the output.
    CloseFd(&devNull);
    CloseFd(&pipes[1][1]);
    CloseFd(&pipes[2][1]);
    Reset();
    pid_ = pid;
    group_ = options.group == SpawnOptions::kOwnSession || options.group == SpawnOptions::kNewGroup
                 ? pid
                 : options.group;
    out_ = pipes[1][0];
    err_ = pipes[2][0];
    // Without a pidfd the value is -1 and Wait falls back to short sleeps.
    pidfd_ = static_cast<int>(::syscall(SYS_pidfd_open, pid, 0));
    if (pidfd_ >= 0) {
        ::fcntl(pidfd_, F_SETFD, FD_CLOEXEC);
    }
    ended_ = false;
    exitCode_ = -1;
    killOnDestroy_ = options.killOnDestroy;
    errors_.Clear();
    return true;
}

// True means the stream is still open, even if nothing came within the slice. The false at the end
// may still come with last bytes added to *text.
bool ChildProcess::ReadOutput(int sliceMs, std::string* text) {
    if (out_ < 0) {
        return false;
    }
    if (!WaitReadable({out_}, sliceMs)) {
        return true;
    }
    if (!ReadAvailable(out_, text)) {
        CloseOut();
        return false;
    }
    return true;
}

bool ChildProcess::DrainErrors() {
    if (err_ < 0) {
        return false;
    }
    std::string text;
    const bool open = ReadAvailable(err_, &text);
    errors_.Append(text);
    if (!open) {
        CloseErr();
    }
    return open;
}

// Never blocks. With no child started it also answers true.
bool ChildProcess::Reap() {
    if (pid_ <= 0 || ended_) {
        return true;
    }
    int status = 0;
    pid_t r;
    do {
        r = ::waitpid(pid_, &status, WNOHANG);
    } while (r < 0 && errno == EINTR);
    if (r == pid_) {
        ended_ = true;
        exitCode_ = ExitCodeOf(status);
    } else if (r < 0) {
        ended_ = true;  // not our child any more: nothing left to wait for
        exitCode_ = 127;
    }
    return ended_;
}

// Reaps before looking at the clock, so ms = 0 is a single check. The fixed deadline keeps early
// wake-ups from lengthening the wait.
bool ChildProcess::Wait(int ms) {
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
    while (!Reap()) {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
                              end - std::chrono::steady_clock::now())
                              .count();
        if (left <= 0) {
            return false;
        }
        if (pidfd_ >= 0) {
            WaitReadable({pidfd_}, static_cast<int>(left));
        } else {
            std::this_thread::sleep_for(std::chrono::milliseconds(std::min<long long>(left, 2)));
        }
    }
    return true;
}

void ChildProcess::Signal(GroupSignal signal) {
    if (running()) {
        // The group may not include the child if it has moved to another one, so the child is
        // signalled directly as well.
        SignalGroup(group_, signal);
        ::kill(pid_, SignalNumber(signal));
    }
}

void ChildProcess::Kill() {
    if (pid_ <= 0) {
        return;
    }
    // An unreaped child keeps the group's number taken, so the signal cannot go astray.
    SignalGroup(group_, GroupSignal::Kill);
    if (!ended_) {
        ::kill(pid_, SIGKILL);
        // This wait blocks until the child is gone. If something else collected it, waitpid fails
        // and 137 is assumed.
        int status = 0;
        pid_t r;
        do {
            r = ::waitpid(pid_, &status, 0);
        } while (r < 0 && errno == EINTR);
        ended_ = true;
        exitCode_ = r == pid_ ? ExitCodeOf(status) : 128 + SIGKILL;
    }
}

// A hang-up or error also counts as ready, so the caller goes on to read and finds the end of the
// stream. Negative descriptors are left out.
bool WaitReadable(const std::vector<int>& fds, int timeoutMs) {
    std::vector<pollfd> p;
    for (const int fd : fds) {
        if (fd >= 0) {
            p.push_back({fd, POLLIN, 0});
        }
    }
    int r;
    do {
        // Only a zero timeout is retried after a signal. A longer wait ends early with false,
        // which lets the caller react or, as Wait does, work out the time left.
        r = ::poll(p.data(), p.size(), timeoutMs);
    } while (r < 0 && errno == EINTR && timeoutMs == 0);
    return r > 0;
}

bool OpenPipe(int* readEnd, int* writeEnd) {
    int fds[2];
    if (::pipe2(fds, O_CLOEXEC) != 0) {
        return false;
    }
    *readEnd = fds[0];
    *writeEnd = fds[1];
    return true;
}

void CloseDescriptor(int* fd) {
    CloseFd(fd);
}

// Needs a non-blocking descriptor, or the loop would hold the caller until the writer closes. It
// reads until nothing is left: true means empty for now, false means end of file or a read error,
// with what was read before kept in *to.
bool ReadAvailable(int fd, std::string* to) {
    char buffer[16384];
    while (true) {
        const ssize_t n = ::read(fd, buffer, sizeof buffer);
        if (n > 0) {
            to->append(buffer, static_cast<std::size_t>(n));
            continue;
        }
        if (n < 0 && errno == EINTR) {
            continue;
        }
        return n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK);
    }
}
