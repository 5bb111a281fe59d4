/*
 * Reads processes from Linux's /proc, follows their parent links and waits for them to end.
 * ListProcesses takes the snapshot that DescendantsOf searches; Survivors then asks StillRunning
 * about those entries until they are gone or time is up. Take the descendants while their parents
 * live: an orphan gets a new parent and can no longer be found from the old one.
 */
#include "support/Processes.h"

#include <dirent.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <thread>

namespace {

// False also when the process ended before its file could be read, which is normal while listing.
bool ReadEntry(int pid, ProcessEntry* e) {
    std::ifstream in("/proc/" + std::to_string(pid) + "/stat");
    std::string text;
    if (!std::getline(in, text)) {
        return false;
    }
    // The name stands in parentheses and may hold blanks and parentheses itself.
    const std::size_t open = text.find('('), close = text.rfind(')');
    // For "42 (a) b) S 1" the first "(" and last ")" give the name "a) b".
    if (open == std::string::npos || close == std::string::npos || close < open) {
        return false;
    }
    e->pid = pid;
    e->name = text.substr(open + 1, close - open - 1);
    std::istringstream rest(text.substr(close + 1));
    std::string field;
    rest >> e->state >> e->parent;
    int group = 0;
    rest >> group >> e->session;
    // Fields 7 to 21, then the start time.
    for (int i = 7; i <= 21 && rest >> field; ++i) {
    }
    rest >> e->startTicks;
    return !rest.fail();
}

}  // namespace

std::vector<ProcessEntry> ListProcesses() {
    std::vector<ProcessEntry> found;
    DIR* proc = ::opendir("/proc");
    if (proc == nullptr) {
        return found;
    }
    while (dirent* d = ::readdir(proc)) {
        const int pid = std::atoi(d->d_name);
        ProcessEntry e;
        // Entries such as "self" give 0 and are skipped.
        if (pid > 0 && ReadEntry(pid, &e)) {
            found.push_back(e);
        }
    }
    ::closedir(proc);
    return found;
}

std::vector<ProcessEntry> DescendantsOf(int pid) {
    const std::vector<ProcessEntry> all = ListProcesses();
    std::vector<ProcessEntry> found;
    // Parents still to be searched; pid itself is not returned.
    std::vector<int> parents{pid};
    while (!parents.empty()) {
        const int parent = parents.back();
        parents.pop_back();
        for (const ProcessEntry& e : all) {
            if (e.parent == parent) {
                found.push_back(e);
                parents.push_back(e.pid);
            }
        }
    }
    return found;
}

bool StillRunning(const ProcessEntry& p) {
    ProcessEntry now;
    // A reused number has another start time.
    return ReadEntry(p.pid, &now) && now.startTicks == p.startTicks && now.state != 'Z' &&
           now.state != 'X';
}

std::vector<ProcessEntry> Survivors(const std::vector<ProcessEntry>& processes, int ms) {
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
    while (true) {
        std::vector<ProcessEntry> left;
        for (const ProcessEntry& p : processes) {
            if (StillRunning(p)) {
                left.push_back(p);
            }
        }
        // Checked before the first sleep, so ms of 0 still looks once.
        if (left.empty() || std::chrono::steady_clock::now() >= end) {
            return left;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
}

std::string Describe(const std::vector<ProcessEntry>& processes) {
    std::string text;
    for (const ProcessEntry& p : processes) {
        text += (text.empty() ? "" : ", ") + p.name + " " + std::to_string(p.pid);
    }
    return text;
}
