#pragma once

// The FFmpeg command the engine runs for a clip of a batch, learnt by running that batch once
// with a recorder standing in for ffmpeg on PATH: exactly what the engine would start, its
// probing and planning included. Copies of the clip get the same command but for the input and
// output paths.

#include <cstddef>
#include <string>
#include <vector>

class BatchBenchFolder;

class EngineCommandTemplate {
public:
    // Exits the bench with a message when the engine started no conversion of the clip.
    EngineCommandTemplate(BatchBenchFolder& folder, const std::string& profile,
                          const std::string& clip);

    // GNU parallel running the command for every clip (copies of the recorded one), at most jobs
    // at once, each written into the folder as <n> and the recorded output's extension.
    std::vector<std::string> Parallel(int jobs, const std::vector<std::string>& clips,
                                      const std::string& folder) const;

private:
    std::vector<std::string> argv_;
    std::size_t input_ = 0;
    std::string extension_;
};
