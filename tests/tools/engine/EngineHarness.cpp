/*
 * Plays the window's side of an engine run and makes and measures the media the tests use. A
 * FakeWindow creates the shared block and binds the port; Prepare then resets the block, Start
 * launches the engine with the block's name first, and Wait polls the child while collecting
 * progress from the port. Results come back through the exit code, the block and the progress
 * list. The helpers around it run ffmpeg and ffprobe as child programs and compare raw gray
 * frames.
 */
#include "EngineHarness.h"

#include <dirent.h>
#include <stdlib.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>

#include "engine/ArgumentText.h"
#include "platform/Process.h"

void EnsureEngineSandbox() {
    static std::unique_ptr<TempDir> sandbox;
    // The static folder is made by the first call and lasts until the process exits; later calls
    // return here.
    if (sandbox) {
        return;
    }
    sandbox = std::make_unique<TempDir>();
    const std::string runtime = *sandbox / "runtime";
    const std::string tmp = *sandbox / "tmp";
    // The XDG rules want the runtime folder open to its owner alone, hence 0700.
    ASSERT_EQ(::mkdir(runtime.c_str(), 0700), 0);
    ASSERT_EQ(::mkdir(tmp.c_str(), 0700), 0);
    ::setenv("XDG_RUNTIME_DIR", runtime.c_str(), 1);
    ::setenv("TMPDIR", tmp.c_str(), 1);
    ::setenv("GST_REGISTRY", (*sandbox / "gst-registry.bin").c_str(), 1);
    ::setenv("XDG_CACHE_HOME", (*sandbox / "cache").c_str(), 1);
}

int RunTool(const std::vector<std::string>& argv, int timeoutMs) {
    const ProgramResult r = RunProgram(argv, timeoutMs);
    if (!r.started || r.timedOut) {
        return -1;
    }
    // A failing tool's stderr is printed here because callers get only the code.
    if (r.exitCode != 0) {
        std::fprintf(stderr, "%s: %s\n", argv[0].c_str(), r.err.c_str());
    }
    return r.exitCode;
}

std::string ProbeEntries(const std::string& file, const std::string& entries) {
    const ProgramResult r = RunProgram({"ffprobe", "-v", "error", "-of", "default=nw=1:nk=1",
                                        "-show_entries", entries, "-i", file},
                                       30000);
    return r.out;
}

// atof stops at the line break, so "2.000000\n" gives 2.0; output without a leading number gives
// 0.
double ProbeDuration(const std::string& file) {
    return std::atof(ProbeEntries(file, "format=duration").c_str());
}

std::string GrayFrame(const TempDir& dir, const std::string& file, double at) {
    const std::string raw = dir / "frame.gray";
    // ffmpeg is run without -y and would not simply overwrite the frame of an earlier call.
    std::filesystem::remove(raw);
    EXPECT_EQ(RunTool({"ffmpeg", "-v", "error", "-ss", std::to_string(at), "-i", file, "-frames:v",
                       "1", "-f", "rawvideo", "-pix_fmt", "gray", raw}),
              0);
    return ReadFile(raw);
}

int ChangedBelow(const std::string& a, const std::string& b) {
    int changed = 0;
    // Gray has one byte a pixel, so half the bytes is half the rows: 320x240 is 76800 bytes and
    // counting starts at 38400, row 120. A difference of exactly 40 does not count.
    for (std::size_t i = a.size() / 2; i < a.size() && i < b.size(); ++i) {
        changed +=
            std::abs(static_cast<unsigned char>(a[i]) - static_cast<unsigned char>(b[i])) > 40;
    }
    return changed;
}

void MakeClip(const std::string& path, double seconds, const std::vector<std::string>& extra) {
    std::vector<std::string> argv = {"ffmpeg",   "-v",
                                     "error",    "-nostdin",
                                     "-f",       "lavfi",
                                     "-i",       "testsrc2=size=160x120:rate=25",
                                     "-f",       "lavfi",
                                     "-i",       "sine=f=440:sample_rate=44100",
                                     "-t",       std::to_string(seconds),
                                     "-shortest"};
    argv.insert(argv.end(), extra.begin(), extra.end());
    // Extra options stand before the output name, so they apply to the output. The "./" keeps a
    // relative name such as "-x.mp4" from being read as an option.
    argv.push_back(path[0] == '/' ? path : "./" + path);
    ASSERT_EQ(RunTool(argv), 0) << "cannot make " << path;
}

FakeWindow::FakeWindow() {
    EnsureEngineSandbox();
    static int counter = 0;
    // Process id plus counter keeps the names of several windows in one process, and of test
    // processes running side by side, apart.
    blockName_ = "EngineTest_" + std::to_string(::getpid()) + "_" + std::to_string(++counter);
    windowId_ = static_cast<int32_t>(::getpid());
    EXPECT_EQ(memory_.Create(blockName_, EngineBlock::kSize), 1);
    EXPECT_TRUE(port_.Bind(blockName_, windowId_));
}

void FakeWindow::Prepare(int convertMode, int cpuUsage, int totalSeconds) {
    std::memset(memory_.Data(), 0, EngineBlock::kSize);
    block().notifyWindow = windowId_;
    // Failure is preset, so a status of 0 after a run was written during it.
    block().status = EngineBlock::kStatusFailed;
    block().convertMode = convertMode;
    block().cpuUsage = cpuUsage;
    block().totalSeconds = totalSeconds;
    progress_.clear();
}

bool FakeWindow::Start(const std::string& argumentText, const std::string& program) {
    const char* dir = std::getenv("PROGRAM_DIR");
    std::vector<std::string> argv =
        SplitArgumentText(" -sfm " + QuoteArgument(blockName_) + argumentText);
    argv.insert(argv.begin(), std::string(dir != nullptr ? dir : ".") + "/" + program);
    std::string error;
    const bool ok = process_.Start(argv, &error);
    EXPECT_TRUE(ok) << error;
    return ok;
}

void FakeWindow::Drain() {
    for (const PortMessage& m : port_.Drain()) {
        if (m.message == kEngineProgressMessage) {
            EXPECT_EQ(m.wParam, 0);
            progress_.push_back(m.lParam);
        }
    }
}

bool FakeWindow::WaitForProgress(int ms) {
    const auto end = Clock::now() + std::chrono::milliseconds(ms);
    while (progress_.empty() && Clock::now() < end) {
        port_.WaitReadable(20);
        Drain();
    }
    return !progress_.empty();
}

int FakeWindow::Wait(int timeoutMs) {
    const auto end = Clock::now() + std::chrono::milliseconds(timeoutMs);
    while (!process_.Wait(20)) {
        Drain();
        if (Clock::now() >= end) {
            process_.Kill();
            ADD_FAILURE() << "the engine outlived " << timeoutMs << " ms";
            return -1;
        }
    }
    // Collects what was posted between the last poll and the engine's end.
    Drain();
    return process_.exitCode();
}

std::string IdentifyArguments(const std::string& input, const std::string& output) {
    return " -endpos 3 " + QuoteArgument(input) +
           " -oac mp3lame -ovc lavc -of mpeg -lameopts abr:br=192:mode=0"
           " -lavcopts vcodec=mpeg1video:keyint=12 -mpegopts format=mpeg1 -ofps 23.976025 -o " +
           QuoteArgument(output);
}
