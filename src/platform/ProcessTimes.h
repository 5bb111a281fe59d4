#pragma once

#include <chrono>
#include <vector>

// The processor time a process has used so far, its own and that of the children it has
// collected.
struct ProcessCpuTime {
    int pid = 0;
    std::chrono::nanoseconds used{};
};

// Every living process of the group with its processor time; empty for group <= 0 or when the
// system tells nothing.
std::vector<ProcessCpuTime> GroupCpuTimes(int group);

// Every living process of the session (of every group in it) with its processor time; empty for
// session <= 0 or when the system tells nothing.
std::vector<ProcessCpuTime> SessionCpuTimes(int session);
