#pragma once

#include <string>
#include <vector>

// Processes as the system lists them, for tests that check what a run left behind.
struct ProcessEntry {
    int pid = 0;
    int parent = 0;
    int session = 0;
    char state = '?';
    unsigned long long startTicks = 0;  // tells a process from a later one with its number
    std::string name;                   // the kernel's short name
};

std::vector<ProcessEntry> ListProcesses();
// Children, grandchildren and so on, as they stand now.
std::vector<ProcessEntry> DescendantsOf(int pid);
// True while that very process exists and has not ended (a zombie has ended).
bool StillRunning(const ProcessEntry& p);
// Waits up to ms for all of them to end; those still running then.
std::vector<ProcessEntry> Survivors(const std::vector<ProcessEntry>& processes, int ms);
// Names and numbers, for a failure message.
std::string Describe(const std::vector<ProcessEntry>& processes);
