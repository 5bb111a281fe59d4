#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/prctl.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstring>
#include <thread>

#include "Process.h"

extern char** environ;

int CurrentProcessId() {
    return static_cast<int>(::getpid());
}

void HandleStopSignals(void (*handler)(int)) {
    struct sigaction sa {};
    sa.sa_handler = handler;
    sigemptyset(&sa.sa_mask);
    for (int s : {SIGTERM, SIGINT, SIGHUP}) {
        ::sigaction(s, &sa, nullptr);
    }
    ::signal(SIGPIPE, SIG_IGN);
}

ChildProcess::~ChildProcess() {
    if (pidfd_ >= 0) {
        ::close(pidfd_);
    }
    if (outputFd_ >= 0) {
        ::close(outputFd_);
    }
}

void RestoreDefaultSignals() {
    for (int s = 1; s < NSIG; ++s) {
        if (s != SIGKILL && s != SIGSTOP) {
            ::signal(s, SIG_DFL);
        }
    }
    sigset_t none;
    sigemptyset(&none);
    ::sigprocmask(SIG_SETMASK, &none, nullptr);
}

namespace {

// The child's side of a start that must not outlive this process: what posix_spawn does, plus the
// parent-death signal. Only calls that are safe between fork and exec.
[[noreturn]] void ExecEndingWithParent(char* const* args, bool bare, int output, pid_t parent,
                                       int signal, int report) {
    ::prctl(PR_SET_PDEATHSIG, signal);
    // The parent may have gone before the signal was asked for.
    if (::getppid() != parent) {
        ::_exit(127);
    }
    ::setsid();
    const int null = ::open("/dev/null", O_RDONLY);
    if (null >= 0 && null != 0) {
        ::dup2(null, 0);
        ::close(null);
    }
    if (output >= 0) {
        ::dup2(output, 1);
        ::dup2(output, 2);
    }
    RestoreDefaultSignals();
    if (bare) {
        ::execvp(args[0], args);
    } else {
        ::execv(args[0], args);
    }
    const int e = errno;
    [[maybe_unused]] const ssize_t w = ::write(report, &e, sizeof e);
    ::_exit(127);
}

// fork and exec with the parent-death signal; 0 or the error number, as posix_spawn answers.
int SpawnEndingWithParent(pid_t* pid, char* const* args, bool bare, int output, int signal) {
    int report[2];
    if (::pipe2(report, O_CLOEXEC) != 0) {
        return errno;
    }
    const pid_t parent = ::getpid();
    const pid_t child = ::fork();
    if (child == 0) {
        ExecEndingWithParent(args, bare, output, parent, signal, report[1]);
    }
    ::close(report[1]);
    if (child < 0) {
        const int e = errno;
        ::close(report[0]);
        return e;
    }
    int e = 0;
    ssize_t n;
    do {
        n = ::read(report[0], &e, sizeof e);
    } while (n < 0 && errno == EINTR);
    ::close(report[0]);
    if (n == static_cast<ssize_t>(sizeof e)) {
        int status = 0;
        ::waitpid(child, &status, 0);
        return e != 0 ? e : ENOEXEC;
    }
    *pid = child;
    return 0;
}

}  // namespace

bool ChildProcess::Start(const std::vector<std::string>& argv, std::string* error,
                         bool captureOutput, ParentDeath onParentDeath) {
    if (argv.empty()) {
        *error = "no program";
        return false;
    }
    int pipeFds[2] = {-1, -1};
    // Both ends close on exec: only the child's duplicates on 1 and 2 stay open in it.
    if (captureOutput && ::pipe2(pipeFds, O_CLOEXEC) != 0) {
        *error = std::strerror(errno);
        return false;
    }
    std::vector<char*> args;
    for (const auto& a : argv) {
        args.push_back(const_cast<char*>(a.c_str()));
    }
    args.push_back(nullptr);
    pid_t pid = -1;
    // A bare name is looked up in PATH, as a shell would; a path is taken as it is.
    const bool bare = argv[0].find('/') == std::string::npos;
    int rc = 0;
    if (onParentDeath != ParentDeath::Nothing) {
        rc = SpawnEndingWithParent(&pid, args.data(), bare, pipeFds[1],
                                   onParentDeath == ParentDeath::Kill ? SIGKILL : SIGTERM);
    } else {
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        // No terminal and no input: the tool talks only through its arguments, the block and
        // the port.
        posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
        if (captureOutput) {
            posix_spawn_file_actions_adddup2(&actions, pipeFds[1], 1);
            posix_spawn_file_actions_adddup2(&actions, pipeFds[1], 2);
        }
        posix_spawnattr_t attr;
        posix_spawnattr_init(&attr);
        posix_spawnattr_setflags(
            &attr, POSIX_SPAWN_SETSID | POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF);
        sigset_t none, all;
        sigemptyset(&none);
        sigfillset(&all);
        posix_spawnattr_setsigmask(&attr, &none);
        posix_spawnattr_setsigdefault(&attr, &all);
        rc = bare ? ::posix_spawnp(&pid, args[0], &actions, &attr, args.data(), environ)
                  : ::posix_spawn(&pid, args[0], &actions, &attr, args.data(), environ);
        posix_spawn_file_actions_destroy(&actions);
        posix_spawnattr_destroy(&attr);
    }
    if (captureOutput) {
        ::close(pipeFds[1]);
    }
    if (rc != 0) {
        if (captureOutput) {
            ::close(pipeFds[0]);
        }
        *error = std::strerror(rc);
        return false;
    }
    if (pidfd_ >= 0) {
        ::close(pidfd_);
    }
    if (outputFd_ >= 0) {
        ::close(outputFd_);
    }
    outputFd_ = pipeFds[0];
    if (outputFd_ >= 0) {
        ::fcntl(outputFd_, F_SETFL, ::fcntl(outputFd_, F_GETFL) | O_NONBLOCK);
    }
    pid_ = pid;
    pidfd_ = static_cast<int>(::syscall(SYS_pidfd_open, pid, 0));
    ended_ = false;
    exitCode_ = -1;
    return true;
}

bool ChildProcess::Wait(int sliceMs) {
    if (pid_ <= 0 || ended_) {
        return true;
    }
    if (pidfd_ >= 0) {
        pollfd p{pidfd_, POLLIN, 0};
        if (::poll(&p, 1, sliceMs) == 0) {
            return false;
        }
    }
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(sliceMs);
    while (true) {
        int status = 0;
        const pid_t r = ::waitpid(pid_, &status, WNOHANG);
        if (r == pid_) {
            ended_ = true;
            exitCode_ = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
            return true;
        }
        if (r < 0 && errno != EINTR) {
            ended_ = true;  // not our child any more: nothing left to wait for
            return true;
        }
        if (pidfd_ >= 0 || std::chrono::steady_clock::now() >= end) {
            return false;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
}

bool ChildProcess::ReadOutput(int sliceMs, std::string* text) {
    if (outputFd_ < 0) {
        return false;
    }
    pollfd p{outputFd_, POLLIN, 0};
    if (::poll(&p, 1, sliceMs) <= 0) {
        return true;
    }
    char buffer[4096];
    while (true) {
        const ssize_t n = ::read(outputFd_, buffer, sizeof buffer);
        if (n > 0) {
            text->append(buffer, static_cast<std::size_t>(n));
            continue;
        }
        if (n < 0 && errno == EINTR) {
            continue;
        }
        if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
            return true;
        }
        ::close(outputFd_);
        outputFd_ = -1;
        return false;
    }
}

void ChildProcess::Kill() {
    if (running()) {
        // The child leads its own session: its helpers go with it.
        ::kill(-pid_, SIGKILL);
        ::kill(pid_, SIGKILL);
        while (!Wait(100)) {
        }
    }
}
