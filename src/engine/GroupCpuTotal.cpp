#include "engine/GroupCpuTotal.h"

std::chrono::nanoseconds GroupCpuTotal::Update(const std::vector<ProcessCpuTime>& members) {
    for (const ProcessCpuTime& m : members) {
        auto [it, added] = seen_.try_emplace(m.pid, m.used);
        if (added) {
            total_ += m.used;
        } else if (m.used >= it->second) {
            total_ += m.used - it->second;
            it->second = m.used;
        } else {
            // A new process under an ended one's number: the old one's time stays counted.
            total_ += m.used;
            it->second = m.used;
        }
    }
    return total_;
}
