/*
 * Starts a program in a process group with its standard streams redirected, follows it to its end
 * and collects its exit code. Start forks and waits until the child has either become the new
 * program or reported why it could not. After that Reap, WaitFor and KillGroup share the pid, the
 * ended flag and the exit code, and the flag ensures that the child is waited for only once.
 * RunProgram builds on these to run a program to completion while gathering its output.
 */
#include "Subprocess.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstring>

#include "platform/Process.h"

namespace {

// Setting the number to -1 makes a repeated call harmless; otherwise it could close an unrelated
// file that has since been given the same number.
void CloseFd(int* fd) {
    if (*fd >= 0) {
        ::close(*fd);
        *fd = -1;
    }
}

// Appends what can be read now; false at end of file or on a lasting error.
bool ReadAvailable(int fd, std::string* to) {
    char buffer[8192];
    // Reads until the pipe is empty, so the descriptor must be non-blocking or the loop would hang
    // once the data runs out.
    while (true) {
        const ssize_t n = ::read(fd, buffer, sizeof buffer);
        if (n > 0) {
            to->append(buffer, static_cast<size_t>(n));
            continue;
        }
        if (n < 0 && errno == EINTR) {
            continue;
        }
        // An empty pipe counts as still open and gives true. End of file, where n is 0, gives
        // false without looking at errno, which read sets only on failure.
        return n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK);
    }
}

// Runs in the child and never returns: it either becomes the new program or exits with 127.
[[noreturn]] void ExecChild(const std::vector<char*>& args, const int fds[3], pid_t group,
                            pid_t parent, int report) {
    ::setpgid(0, group);
    // The parent may already be gone between fork and prctl.
    ::prctl(PR_SET_PDEATHSIG, SIGKILL);
    // The death signal covers only a parent that dies after the prctl call. If it died earlier,
    // getppid already names another process and the child leaves by itself.
    if (::getppid() != parent) {
        ::_exit(127);
    }
    for (int target = 0; target < 3; ++target) {
        // dup2 clears close-on-exec on the copy, but does nothing when both numbers are equal, so
        // in that case the flag is cleared by hand.
        if (fds[target] != target) {
            ::dup2(fds[target], target);
        } else {
            ::fcntl(target, F_SETFD, 0);
        }
    }
    // Ignored signals stay ignored across exec, so this has to happen before it.
    RestoreDefaultSignals();
    ::execvp(args[0], args.data());
    // Saved at once, because the write below may change errno.
    const int e = errno;
    [[maybe_unused]] ssize_t w = ::write(report, &e, sizeof e);
    ::_exit(127);
}

}  // namespace

void SignalGroup(pid_t group, int signal) {
    // Zero is kept out because kill would then address the caller's own group.
    if (group > 0) {
        ::kill(-group, signal);
    }
}

Subprocess::~Subprocess() {
    // KillGroup also waits for the child, so destroying a running Subprocess leaves no zombie
    // behind.
    if (pid_ > 0 && !ended_) {
        KillGroup();
    }
    CloseOut();
    CloseErr();
    CloseFd(&pidfd_);
}

bool Subprocess::Start(const std::vector<std::string>& argv, Streams streams, pid_t group,
                       std::string* error) {
    // pid_ is set only on success and not cleared afterwards, so one object starts at most one
    // program, though a failed Start can be tried again.
    if (argv.empty() || pid_ > 0) {
        *error = "nothing to start";
        return false;
    }
    std::vector<char*> args;
    for (const std::string& a : argv) {
        args.push_back(const_cast<char*>(a.c_str()));
    }
    // execvp finds the end of the arguments by this null pointer. The array is finished before the
    // fork, so the child need not allocate memory.
    args.push_back(nullptr);

    int devNull = -1;
    int pipes[3][2] = {{-1, -1}, {-1, -1}, {-1, -1}};  // [stream][read end, write end]
    auto closeAll = [&] {
        CloseFd(&devNull);
        for (auto& p : pipes) {
            CloseFd(&p[0]);
            CloseFd(&p[1]);
        }
    };
    int childFds[3] = {streams.in, streams.out, streams.err};
    for (int i = 0; i < 3; ++i) {
        if (childFds[i] == kNull) {
            if (devNull < 0) {
                devNull = ::open("/dev/null", O_RDWR | O_CLOEXEC);
            }
            childFds[i] = devNull;
        } else if (childFds[i] == kPipe && i > 0) {
            // Close-on-exec keeps these ends out of other programs started meanwhile, which would
            // otherwise hold the pipe open and delay end of file.
            if (::pipe2(pipes[i], O_CLOEXEC) != 0) {
                *error = std::strerror(errno);
                closeAll();
                return false;
            }
            ::fcntl(pipes[i][0], F_SETFL, O_NONBLOCK);
            // Only the parent's read end is non-blocking; the program gets an ordinary blocking
            // pipe.
            childFds[i] = pipes[i][1];
        }
        if (childFds[i] < 0) {
            *error = "no file for a standard stream";
            closeAll();
            return false;
        }
    }
    // Carries the exec error back. A successful exec closes the child's end through close-on-exec,
    // so the parent reads end of file; a failed one sends its errno.
    int report[2];
    if (::pipe2(report, O_CLOEXEC) != 0) {
        *error = std::strerror(errno);
        closeAll();
        return false;
    }
    // Taken before the fork so that the child can compare it with getppid.
    const pid_t parent = ::getpid();
    const pid_t pid = ::fork();
    if (pid < 0) {
        *error = std::strerror(errno);
        ::close(report[0]);
        ::close(report[1]);
        closeAll();
        return false;
    }
    if (pid == 0) {
        ExecChild(args, childFds, group, parent, report[1]);
    }
    // Both sides set the group, so it holds whichever runs first.
    ::setpgid(pid, group == 0 ? pid : group);
    ::close(report[1]);
    int childErrno = 0;
    ssize_t n;
    // Blocks until exec has succeeded or failed. The parent's own write end must be closed by now,
    // or end of file would never come.
    do {
        n = ::read(report[0], &childErrno, sizeof childErrno);
    } while (n < 0 && errno == EINTR);
    ::close(report[0]);
    if (n > 0) {
        int status;
        // The failed child is collected here, since pid_ is still unset and no other method would
        // wait for it.
        while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
        }
        *error = argv[0] + ": " + std::strerror(childErrno);
        closeAll();
        return false;
    }
    CloseFd(&devNull);
    // While the parent kept a write end open, reading the output would never reach end of file.
    CloseFd(&pipes[1][1]);
    CloseFd(&pipes[2][1]);
    pid_ = pid;
    group_ = group == 0 ? pid : group;
    out_ = pipes[1][0];
    err_ = pipes[2][0];
    // This descriptor becomes readable when the process ends, which lets poll wait for it. Where
    // the call fails, the waiting code falls back to short sleeps.
    pidfd_ = static_cast<int>(::syscall(SYS_pidfd_open, pid, 0));
    if (pidfd_ >= 0) {
        ::fcntl(pidfd_, F_SETFD, FD_CLOEXEC);
    }
    ended_ = false;
    exitCode_ = -1;
    return true;
}

void Subprocess::CloseOut() {
    CloseFd(&out_);
}
void Subprocess::CloseErr() {
    CloseFd(&err_);
}

// Never blocks. True means there is nothing left to wait for, which includes an object that was
// never started.
bool Subprocess::Reap() {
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
        // Follows the shell's convention: exit(3) gives 3, death by SIGKILL gives 128 + 9 = 137.
        exitCode_ = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    } else if (r < 0) {
        // The status can no longer be had, so the child counts as ended; otherwise WaitFor would
        // keep asking until its time ran out.
        ended_ = true;
        exitCode_ = 127;
    }
    return ended_;
}

bool Subprocess::WaitFor(int ms) {
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
    while (!Reap()) {
        // Worked out anew each round, so an interrupted poll does not lengthen the wait. Reap
        // comes first, which makes WaitFor(0) a single check. Running out of time leaves the
        // program running.
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
                              end - std::chrono::steady_clock::now())
                              .count();
        if (left <= 0) {
            return false;
        }
        if (pidfd_ >= 0) {
            pollfd p{pidfd_, POLLIN, 0};
            ::poll(&p, 1, static_cast<int>(left));
        } else {
            ::usleep(2000);
        }
    }
    return true;
}

void Subprocess::KillGroup() {
    if (pid_ <= 0) {
        return;
    }
    // Sent even if the child itself has ended, to reach helpers still in its group.
    SignalGroup(group_, SIGKILL);
    if (!ended_) {
        ::kill(pid_, SIGKILL);
        int status = 0;
        pid_t r;
        do {
            // May block, since SIGKILL cannot be caught or ignored.
            r = ::waitpid(pid_, &status, 0);
        } while (r < 0 && errno == EINTR);
        ended_ = true;
        exitCode_ = r == pid_ && WIFSIGNALED(status) ? 128 + WTERMSIG(status) : 128 + SIGKILL;
    }
}

ProgramResult RunProgram(const std::vector<std::string>& argv, int timeoutMs,
                         const std::function<bool()>& shouldStop) {
    ProgramResult result;
    Subprocess p;
    std::string error;
    if (!p.Start(argv, {}, 0, &error)) {
        result.err = error;
        return result;
    }
    result.started = true;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    bool outOpen = true, errOpen = true;
    while (true) {
        // Tested before the deadline, so if both apply the result says stopped and not timed out.
        if (shouldStop && shouldStop()) {
            result.stopped = true;
            break;
        }
        if (std::chrono::steady_clock::now() >= deadline) {
            result.timedOut = true;
            break;
        }
        if (outOpen) {
            outOpen = ReadAvailable(p.outFd(), &result.out);
        }
        if (errOpen) {
            errOpen = ReadAvailable(p.errFd(), &result.err);
        }
        // Reap stands first so that it runs on every pass and keeps ended() current even while a
        // pipe is open.
        if (p.Reap() && !outOpen && !errOpen) {
            break;
        }
        pollfd fds[3];
        nfds_t n = 0;
        // Only open streams are polled; one at end of file would make poll return at once and turn
        // the loop into a busy one.
        if (outOpen) {
            fds[n++] = {p.outFd(), POLLIN, 0};
        }
        if (errOpen) {
            fds[n++] = {p.errFd(), POLLIN, 0};
        }
        if (!p.ended() && p.exitFd() >= 0) {
            fds[n++] = {p.exitFd(), POLLIN, 0};
        }
        // Once the program has ended, a helper it left may hold the pipes: stop reading soon.
        const int slice = p.ended() ? 5 : (p.exitFd() >= 0 ? 50 : 10);
        ::poll(fds, n, slice);
        if (p.ended() && (outOpen || errOpen)) {
            // A last read picks up what was written between the read above and the program's end.
            // The test in front keeps a finished stream from being read again.
            outOpen = outOpen && ReadAvailable(p.outFd(), &result.out);
            errOpen = errOpen && ReadAvailable(p.errFd(), &result.err);
            break;
        }
    }
    // Reached after a stop or a timeout. KillGroup waits for the child, so the exit code below is
    // set, and output gathered so far stays in the result.
    if (!p.ended()) {
        p.KillGroup();
    }
    result.exitCode = p.exitCode();
    return result;
}
