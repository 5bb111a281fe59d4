#pragma once

#include <chrono>
#include <vector>

// The processor time a process has used so far: its own, and in a group's reading that of the
// children it has collected too.
struct ProcessCpuTime {
    int pid = 0;
    std::chrono::nanoseconds used{};
};

// Every living process of the group with its processor time; empty for group <= 0 or when the
// system tells nothing.
std::vector<ProcessCpuTime> GroupCpuTimes(int group);

// Every living process of the session (of every group in it) with its own processor time alone,
// since the children it collected were of the session too; empty for session <= 0 or when the
// system tells nothing.
std::vector<ProcessCpuTime> SessionCpuTimes(int session);
// The same for several sessions at once, in one look at the system.
std::vector<ProcessCpuTime> SessionCpuTimes(const std::vector<int>& sessions);
