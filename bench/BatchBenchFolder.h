#pragma once

// A private folder for the batch benches: a copy of the program folder (so that its settings file
// is the bench's own), the runtime and temporary folders the program uses, the clips, and a fresh
// output folder for every run. Removed with the object.

#include <string>
#include <vector>

#include "BenchRun.h"

class BatchBenchFolder {
public:
    BatchBenchFolder();
    ~BatchBenchFolder();
    BatchBenchFolder(const BatchBenchFolder&) = delete;
    BatchBenchFolder& operator=(const BatchBenchFolder&) = delete;

    const std::string& path() const { return dir_; }
    std::string converter() const { return dir_ + "program/converter"; }
    // Whether this build of the converter knows the option (its batch help names it).
    bool Knows(const std::string& option) const;

    // count copies of one test clip, named <tag>_<n>.mp4.
    std::vector<std::string> MakeClips(const std::string& tag, const TestClip& shape, int count);
    // Makes the settings file beside the program hold this CPU Usage (0 full speed, 1 85 %,
    // 2 70 %).
    void SetCpuUsage(int cpuUsage);
    // An empty folder no earlier run wrote to.
    std::string FreshOutputFolder();
    // Empties the folders FreshOutputFolder gave.
    void RemoveOutputs();

    // The argument vector of a batch of the clips with the profile; jobs "" leaves --jobs out.
    std::vector<std::string> BatchArguments(const std::string& profile,
                                            const std::vector<std::string>& clips,
                                            const std::string& jobs, const std::string& output,
                                            const std::vector<std::string>& extra = {}) const;
    // Seconds of a batch that must succeed, into a fresh output folder; jobs as above.
    double Batch(const std::string& profile, const std::vector<std::string>& clips,
                 const std::string& jobs, const std::vector<std::string>& extra = {});

private:
    std::string dir_;
    std::string help_;
    int outputs_ = 0;
};
