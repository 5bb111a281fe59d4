#pragma once

#include <functional>
#include <string>
#include <vector>

// Media made and measured with the real FFmpeg tools, for end-to-end tests.

// Runs a program (found in PATH) with these arguments; its standard output, or "" on failure.
// inChild runs in the child just before the program starts (environment, user).
std::string RunAndRead(const std::vector<std::string>& argv, int* exitCode = nullptr,
                       const std::function<void()>& inChild = {});

// Runs a program (found in PATH); its standard output and error together, and its exit code.
std::string RunMerged(const std::vector<std::string>& argv, int* exitCode);

struct ClipRecipe {
    double seconds = 2;
    int width = 160;
    int height = 120;
    int rate = 25;
    bool audio = true;
    std::vector<std::string> extra;  // output options, e.g. {"-c:v", "mpeg4"}
};
// False when ffmpeg could not make it.
bool MakeClip(const std::string& path, const ClipRecipe& clip = {});

struct MediaFacts {
    int width = 0, height = 0;
    double frameRate = 0, duration = 0;
    std::string videoCodec, audioCodec, container;
    int sampleRate = 0, channels = 0;
};
MediaFacts Probe(const std::string& path);

// One picture of a file as 8-bit gray levels, row by row; empty when it cannot be read.
struct GrayFrame {
    int width = 0, height = 0;
    std::string gray;
};
GrayFrame ReadGrayFrame(const std::string& file, double at);
// Mean absolute difference of the rows [from, to), given as fractions of the height.
double RowsDifference(const GrayFrame& a, const GrayFrame& b, double from, double to);
