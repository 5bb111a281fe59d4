#pragma once

#include <chrono>
#include <string>
#include <vector>

#include "engine/EngineBlock.h"
#include "platform/MessagePort.h"
#include "platform/Process.h"
#include "platform/SharedMemory.h"
#include "support/ProgramProcess.h"  // ProcessesMentioning: the test's folder names its files
#include "support/TempDir.h"

// Every engine test runs with its own runtime folder (the port), temporary folder and
// GStreamer registry, all inside one temporary folder of the test process.
void EnsureEngineSandbox();

// Runs a program to its end; its exit code, -1 when it could not start or outlived timeoutMs.
int RunTool(const std::vector<std::string>& argv, int timeoutMs = 60000);
// What ffprobe prints for the entries, one value a line (e.g. "stream=avg_frame_rate").
std::string ProbeEntries(const std::string& file, const std::string& entries);
double ProbeDuration(const std::string& file);

// The picture of a file at a moment, as 8-bit gray (made in dir).
std::string GrayFrame(const TempDir& dir, const std::string& file, double at);
// Pixels of the lower half that differ clearly between two pictures of the same size.
int ChangedBelow(const std::string& a, const std::string& b);

// A clip made by FFmpeg from its test sources: seconds long, 160x120 at 25 frames a second with
// a sine tone, coded as the output name's extension picks.
void MakeClip(const std::string& path, double seconds, const std::vector<std::string>& extra = {});

// Plays the window: owns the block and the port, starts the engine as its runner does (the
// argument text split by the window's rules) and gathers the progress it posts.
class FakeWindow {
public:
    using Clock = std::chrono::steady_clock;

    FakeWindow();
    EngineBlock& block() { return *static_cast<EngineBlock*>(memory_.Data()); }
    const std::string& blockName() const { return blockName_; }
    int32_t windowId() const { return windowId_; }

    // Clears the block and fills what the window sets before a run.
    void Prepare(int convertMode, int cpuUsage = 0, int totalSeconds = 0);
    // argumentText without "-sfm": that is put first, as the window does.
    bool Start(const std::string& argumentText, const std::string& program = "rav");
    // Drains the port until the engine ends; its exit code, or -1 after timeoutMs (killed).
    int Wait(int timeoutMs = 60000);
    int Run(const std::string& argumentText, int timeoutMs = 60000) {
        return Start(argumentText) ? Wait(timeoutMs) : -1;
    }
    // Drains the port for at most ms; true once a progress message has arrived.
    bool WaitForProgress(int ms);
    ChildProcess& process() { return process_; }
    // Progress values in arrival order.
    const std::vector<int>& progress() const { return progress_; }

private:
    void Drain();

    std::string blockName_;
    int32_t windowId_;
    SharedMemory memory_;
    MessagePort port_;
    ChildProcess process_;
    std::vector<int> progress_;
};

// The identification arguments the window uses.
std::string IdentifyArguments(const std::string& input, const std::string& output);
// A small MPEG-4 and MP3 conversion.
inline constexpr const char* kAviOptions =
    " -ovc lavc -lavcopts vcodec=mpeg4:vbitrate=800 -oac mp3lame -lameopts cbr:br=96";
