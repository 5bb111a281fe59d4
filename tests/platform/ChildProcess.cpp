/*
 * Runs test code in forked children, on request shut into one folder by chroot, and swaps
 * environment variables for a scope. RunConfined leaves a marker file in the folder and forks
 * through RunInChild; the child runs the body only after Confine has found that marker at its new
 * "/". Results travel as exit codes, so just the low eight bits of a body's value reach the
 * parent.
 */
#include "ChildProcess.h"

#include <fcntl.h>
#include <sched.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <string_view>

ScopedEnv::ScopedEnv(const char* name, const char* value) : name_(name) {
    // Copied before setenv, which may invalidate the pointer. An empty old_ means the variable was
    // not set, which differs from set to "".
    if (const char* old = ::getenv(name)) {
        old_ = old;
    }
    if (value != nullptr) {
        ::setenv(name, value, 1);
    } else {
        ::unsetenv(name);
    }
}

ScopedEnv::~ScopedEnv() {
    if (old_) {
        ::setenv(name_.c_str(), old_->c_str(), 1);
    } else {
        ::unsetenv(name_.c_str());
    }
}

namespace {

constexpr const char* kMarker = ".confined-root";

bool WriteProcFile(const char* path, const std::string& text) {
    const int fd = ::open(path, O_WRONLY | O_CLOEXEC);
    if (fd < 0) {
        return false;
    }
    const bool ok = ::write(fd, text.data(), text.size()) == static_cast<ssize_t>(text.size());
    return ::close(fd) == 0 && ok;
}

bool Confine(const std::string& root) {
    // Read before unshare: in a new user namespace the ids show as the overflow id until they are
    // mapped.
    const uid_t uid = ::geteuid();
    const gid_t gid = ::getegid();
    if (uid != 0) {
        if (::unshare(CLONE_NEWUSER) != 0) {
            return false;
        }
        // Map our own ids so files made inside keep their owner and mode checks stay real.
        WriteProcFile("/proc/self/setgroups", "deny");
        // Without privileges gid_map can be written only once setgroups is denied. A map line is
        // inside id, outside id, count: "1000 1000 1".
        if (!WriteProcFile("/proc/self/uid_map",
                           std::to_string(uid) + " " + std::to_string(uid) + " 1") ||
            !WriteProcFile("/proc/self/gid_map",
                           std::to_string(gid) + " " + std::to_string(gid) + " 1")) {
            return false;
        }
    }
    // chroot leaves the working directory where it was, outside the new root, hence the chdir.
    if (::chroot(root.c_str()) != 0 || ::chdir("/") != 0) {
        return false;
    }
    // Proof that "/" now is the test folder before anything destructive may run.
    struct stat st {};
    return ::lstat((std::string("/") + kMarker).c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

int Wait(pid_t pid) {
    int status = 0;
    while (::waitpid(pid, &status, 0) < 0) {
        if (errno != EINTR) {
            return -1;
        }
    }
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

}  // namespace

int RunInChild(const std::function<int()>& body) {
    const pid_t pid = ::fork();
    if (pid < 0) {
        return -1;
    }
    if (pid == 0) {
        // Stays 126 when the body throws. _exit skips the exit handlers and buffered output
        // inherited from the parent.
        int code = 126;
        try {
            code = body();
        } catch (...) {
        }
        ::_exit(code);
    }
    return Wait(pid);
}

int RunConfined(const std::string& root, const std::function<int()>& body) {
    const std::string marker = root + (root.ends_with('/') ? "" : "/") + kMarker;
    const int fd = ::open(marker.c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0600);
    if (fd < 0) {
        return kNoConfinement;
    }
    ::close(fd);
    return RunInChild([&] { return Confine(root) ? body() : kNoConfinement; });
}
