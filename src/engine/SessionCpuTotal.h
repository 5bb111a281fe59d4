#pragma once

#include <chrono>
#include <map>
#include <vector>

#include "platform/ProcessTimes.h"

// The processor time a set of sessions has used so far, from readings of their living members
// (SessionCpuTimes). A member counts its own time and that of the children it collected, so that
// a process too short-lived to be seen, and the last moments of one that was, still count
// through the member that collected it. A member that ended is dropped when its parent is a
// member, whose collected time now holds all of it; else it keeps counting with what it had
// when last seen. The total never goes back.
class SessionCpuTotal {
public:
    std::chrono::nanoseconds Update(const std::vector<ProcessCpuTime>& members);

private:
    struct Seen {
        int parent = 0;
        std::chrono::nanoseconds time{};
    };
    std::map<int, Seen> living_;
    std::chrono::nanoseconds retired_{};  // members that ended with no member to collect them
    std::chrono::nanoseconds total_{};
};
