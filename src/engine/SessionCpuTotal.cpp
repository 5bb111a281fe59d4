#include "engine/SessionCpuTotal.h"

#include <algorithm>

std::chrono::nanoseconds SessionCpuTotal::Update(const std::vector<ProcessCpuTime>& members) {
    std::map<int, Seen> now;
    for (const ProcessCpuTime& m : members) {
        now[m.pid] = {m.parent, m.used + m.collected};
    }
    for (const auto& [pid, seen] : living_) {
        if (now.count(pid) == 0 && now.count(seen.parent) == 0) {
            retired_ += seen.time;
        }
    }
    std::chrono::nanoseconds sum = retired_;
    for (const auto& [pid, seen] : now) {
        sum += seen.time;
    }
    living_ = std::move(now);
    // A reading taken while a parent collects a child may see neither's share of it.
    total_ = std::max(total_, sum);
    return total_;
}
