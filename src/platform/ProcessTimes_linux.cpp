#include "platform/ProcessTimes.h"

#include <dirent.h>
#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <string>

namespace {

// Reads /proc/<pid>/stat; false when the process is gone or the text is not as expected.
bool ReadStat(const char* pid, int* parent, int* group, int* session, long long* own,
              long long* children) {
    const std::string path = std::string("/proc/") + pid + "/stat";
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        return false;
    }
    char text[1024];
    const ssize_t n = ::read(fd, text, sizeof text - 1);
    ::close(fd);
    if (n <= 0) {
        return false;
    }
    text[n] = '\0';
    // The command name may hold spaces and parentheses: the fields start after the last ')'.
    const char* p = std::strrchr(text, ')');
    if (p == nullptr) {
        return false;
    }
    ++p;
    // Fields after the name: state, ppid, pgrp, ... utime is the 12th, then stime, cutime, cstime.
    long long fields[15] = {};
    for (int i = 0; i < 15; ++i) {
        while (*p == ' ') {
            ++p;
        }
        if (*p == '\0') {
            return false;
        }
        char* end = nullptr;
        fields[i] = i == 0 ? 0 : std::strtoll(p, &end, 10);
        while (*p != ' ' && *p != '\0') {
            ++p;
        }
    }
    *parent = static_cast<int>(fields[1]);
    *group = static_cast<int>(fields[2]);
    *session = static_cast<int>(fields[3]);
    *own = fields[11] + fields[12];
    *children = fields[13] + fields[14];
    return true;
}

// Every living process whose group (or session) is the one given, with its processor time.
std::vector<ProcessCpuTime> CpuTimesOf(const std::vector<int>& wanted, bool bySession) {
    std::vector<ProcessCpuTime> times;
    if (std::none_of(wanted.begin(), wanted.end(), [](int w) { return w > 0; })) {
        return times;
    }
    static const long tick = ::sysconf(_SC_CLK_TCK);
    if (tick <= 0) {
        return times;
    }
    DIR* proc = ::opendir("/proc");
    if (proc == nullptr) {
        return times;
    }
    while (const dirent* entry = ::readdir(proc)) {
        if (entry->d_name[0] < '1' || entry->d_name[0] > '9') {
            continue;
        }
        int parent = 0, group = 0, session = 0;
        long long own = 0, children = 0;
        if (ReadStat(entry->d_name, &parent, &group, &session, &own, &children) &&
            std::find(wanted.begin(), wanted.end(), bySession ? session : group) != wanted.end()) {
            const std::chrono::nanoseconds perTick(1000000000LL / tick);
            // In a session the children a member collects were members too: their time is told
            // apart, for SessionCpuTotal.
            ProcessCpuTime t;
            t.pid = std::atoi(entry->d_name);
            t.parent = parent;
            t.used = (bySession ? own : own + children) * perTick;
            t.collected = (bySession ? children : 0) * perTick;
            times.push_back(t);
        }
    }
    ::closedir(proc);
    return times;
}

}  // namespace

std::vector<ProcessCpuTime> GroupCpuTimes(int group) {
    return CpuTimesOf({group}, false);
}

std::vector<ProcessCpuTime> SessionCpuTimes(int session) {
    return CpuTimesOf({session}, true);
}

std::vector<ProcessCpuTime> SessionCpuTimes(const std::vector<int>& sessions) {
    return CpuTimesOf(sessions, true);
}
