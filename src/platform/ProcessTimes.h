#pragma once

#include <chrono>
#include <vector>

// The processor time a process has used so far: its own, and in a group's reading that of the
// children it has collected too.
struct ProcessCpuTime {
    int pid = 0;
    std::chrono::nanoseconds used{};
    int parent = 0;
    // In a session's reading: what the children it collected used, apart from used.
    std::chrono::nanoseconds collected{};
};

// Every living process of the group with its processor time; empty for group <= 0 or when the
// system tells nothing.
std::vector<ProcessCpuTime> GroupCpuTimes(int group);

// Every living process of the session (of every group in it) with its own processor time, that of
// the children it collected apart, and its parent; empty for session <= 0 or when the system
// tells nothing.
std::vector<ProcessCpuTime> SessionCpuTimes(int session);
// The same for several sessions at once, in one look at the system.
std::vector<ProcessCpuTime> SessionCpuTimes(const std::vector<int>& sessions);
