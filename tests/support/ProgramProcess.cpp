/*
 * Runs other programs from a test and follows them by pid. StartProgram hands back a pid, or -1
 * when the spawn fails; WaitForExit polls that child and reaps it once it has ended, and
 * KillProgram ends one that still runs. Both test for a positive pid first, so the result of a
 * failed start can be passed straight on. ProcessesMentioning needs no pid: it searches /proc, so
 * it also finds grandchildren and processes this one never started.
 */
#include "ProgramProcess.h"

#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <sstream>
#include <thread>

extern char** environ;

pid_t StartProgram(const std::vector<std::string>& argv,
                   const std::map<std::string, std::optional<std::string>>& environment,
                   const std::string& stdoutPath, const std::string& stderrPath,
                   const std::string& stdinPath) {
    std::map<std::string, std::string> env;
    for (char** e = environ; *e != nullptr; ++e) {
        const std::string kv = *e;
        // Splits at the first '=' only, so "A=b=c" gives the name A and the value "b=c".
        const auto eq = kv.find('=');
        env[kv.substr(0, eq)] = eq == std::string::npos ? "" : kv.substr(eq + 1);
    }
    for (const auto& [name, value] : environment) {
        if (value) {
            env[name] = *value;
        } else {
            env.erase(name);
        }
    }
    std::vector<std::string> envText, args = argv;
    for (auto& [k, v] : env) {
        envText.push_back(k + "=" + v);
    }
    // These hold bare pointers into envText and args, so both must be complete before the first
    // data() is taken: a later push_back could move the strings.
    std::vector<char*> envp, argp;
    for (auto& s : envText) {
        envp.push_back(s.data());
    }
    for (auto& s : args) {
        argp.push_back(s.data());
    }
    envp.push_back(nullptr);
    argp.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 1, stdoutPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC,
                                     0600);
    posix_spawn_file_actions_addopen(&actions, 2, stderrPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC,
                                     0600);
    if (!stdinPath.empty()) {
        posix_spawn_file_actions_addopen(&actions, 0, stdinPath.c_str(), O_RDONLY, 0);
    }
    pid_t pid = -1;
    if (posix_spawn(&pid, argp[0], &actions, nullptr, argp.data(), envp.data()) != 0) {
        pid = -1;
    }
    posix_spawn_file_actions_destroy(&actions);
    return pid;
}

std::optional<int> WaitForExit(pid_t pid, std::chrono::milliseconds limit) {
    const auto end = std::chrono::steady_clock::now() + limit;
    do {
        int status = 0;
        // Without the pid test, waitpid(-1) would reap any child. The look comes before the
        // deadline check, so a limit of zero still looks once. A child ended by SIGKILL gives 128
        // + 9 = 137.
        if (pid > 0 && ::waitpid(pid, &status, WNOHANG) == pid) {
            return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    } while (std::chrono::steady_clock::now() < end);
    return std::nullopt;
}

// The check matters because kill(-1) would signal every process this one may signal. The blocking
// waitpid afterwards reaps the child, so no zombie stays.
void KillProgram(pid_t pid) {
    if (pid > 0) {
        ::kill(pid, SIGKILL);
        ::waitpid(pid, nullptr, 0);
    }
}

std::vector<int> ProcessesMentioning(const std::string& text) {
    std::vector<int> found;
    DIR* proc = ::opendir("/proc");
    if (proc == nullptr) {
        return found;
    }
    while (dirent* e = ::readdir(proc)) {
        // Names that are not numbers, such as "self", give 0 and are skipped below.
        const int pid = std::atoi(e->d_name);
        if (pid <= 0 || pid == ::getpid()) {
            continue;
        }
        std::ifstream in(std::string("/proc/") + e->d_name + "/cmdline", std::ios::binary);
        std::ostringstream cmdline;
        cmdline << in.rdbuf();
        // Arguments in cmdline are separated by zero bytes, so a text that spans two arguments
        // with a blank between them is not found.
        if (cmdline.str().find(text) != std::string::npos) {
            found.push_back(pid);
        }
    }
    ::closedir(proc);
    return found;
}
