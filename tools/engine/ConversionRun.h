#pragma once

#include <functional>
#include <string>
#include <vector>

#include "OutputFile.h"

// One encoding: FFmpeg, fed by a decoder program through a pipe when there is one, writing the
// reserved temporary file of the output.
struct ConversionJob {
    std::vector<std::string> decoder;  // empty: FFmpeg reads the input itself
    std::vector<std::string> encoder;  // writes output.temporaryPath(), progress on stdout
    double totalSeconds = 0;           // what the progress is measured against
    int cpuUsage = 0;                  // 0 full speed, 1 about 85 %, 2 about 70 %
};

struct ConversionHooks {
    std::function<bool()> shouldStop;   // asked at least every 50 ms
    std::function<void(int)> progress;  // hundredths of a percent
};

// Runs the job to its end; returns the block status: 0 with the output in place, 2 when
// stopped, 1 when a program failed (its last error lines in *error), 99 when none could start.
// Whatever the outcome, no program of the job is left running and no temporary file is left.
int RunConversion(const ConversionJob& job, OutputFile& output, const ConversionHooks& hooks,
                  std::string* error);
