#pragma once

#include <chrono>
#include <map>
#include <vector>

#include "platform/ProcessTimes.h"

// The processor time a process group has used so far, from readings of its living members: a
// member that has ended keeps counting with what it had used when last seen, so the total never
// goes back.
class GroupCpuTotal {
public:
    // Takes a reading of the living members and gives the total.
    std::chrono::nanoseconds Update(const std::vector<ProcessCpuTime>& members);

private:
    std::map<int, std::chrono::nanoseconds> seen_;
    std::chrono::nanoseconds total_{};
};
