#pragma once

// What every bench that runs programs needs: a timed run to the end, the processor time of the
// children collected so far, the median of repeated figures, and clips to convert.

#include <functional>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

// Why a bench cannot go on. Thrown rather than exiting, so that what the bench started (a
// cluster, its folder) is taken down on the way out.
struct BenchFailure : std::runtime_error {
    using std::runtime_error::runtime_error;
};

// Runs the bench; a BenchFailure is printed and gives 1.
int RunReportingFailure(const std::function<int()>& bench);

struct TimedRun {
    double seconds = 0;
    int exitCode = -1;
    std::string lastOutput;  // the end of what it printed, to say why it failed
};

// Runs the program to its end, reading its output (as a caller would) and keeping only its end;
// a BenchFailure when it cannot start.
TimedRun RunTimed(const std::vector<std::string>& argv);

// As RunTimed, and a BenchFailure with the end of its output unless the program succeeded.
double RunSeconds(const std::vector<std::string>& argv);

// Processor time of the children this process has collected, from /proc.
double ChildrenCpuSeconds();

double Median(std::vector<double> v);
// The smallest and the largest figure.
std::pair<double, double> Range(const std::vector<double>& v);

// A clip of FFmpeg's test picture and tone, H.264 and AAC in MP4.
struct TestClip {
    int width = 640;
    int height = 360;
    int seconds = 10;
    int rate = 25;
    const char* preset = "ultrafast";
};
void MakeTestClip(const std::string& path, const TestClip& clip);
