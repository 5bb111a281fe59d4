// The engine against FFmpeg run directly, each measured in this run on the same clips:
//   conversion wall time vs the equivalent ffmpeg command (target at most 1.03),
//   identification of a 30-second 720p H.264 clip vs one bare ffprobe run (at most 1.5),
//   cpuUsage 1 and 2 vs cpuUsage 0: wall time 1/0.85 and 1/0.70 (within 0.06), and the processor
//   time per second of the throttled run against the full-speed run's, read from /proc (0.85 and
//   0.70, within 0.05).
#include <sched.h>
#include <stdlib.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <utility>
#include <vector>

#include "BenchRun.h"
#include "EngineArguments.h"
#include "FfmpegCommand.h"
#include "engine/ArgumentText.h"
#include "engine/EngineBlock.h"
#include "platform/MessagePort.h"
#include "platform/Process.h"
#include "platform/SharedMemory.h"

namespace {

// Keeps this process and what it starts on the last `count` processors it may use; false when
// it may use fewer.
bool PinToLast(int count) {
    cpu_set_t allowed;
    if (::sched_getaffinity(0, sizeof allowed, &allowed) != 0 || CPU_COUNT(&allowed) < count) {
        return false;
    }
    cpu_set_t pinned;
    CPU_ZERO(&pinned);
    for (int cpu = CPU_SETSIZE - 1; cpu >= 0 && CPU_COUNT(&pinned) < count; --cpu) {
        if (CPU_ISSET(cpu, &allowed)) {
            CPU_SET(cpu, &pinned);
        }
    }
    return ::sched_setaffinity(0, sizeof pinned, &pinned) == 0;
}

struct Window {
    std::string blockName = "Engine_Bench_" + std::to_string(::getpid());
    SharedMemory memory;
    MessagePort port;
    EngineBlock* block = nullptr;

    Window() {
        if (!memory.Create(blockName, EngineBlock::kSize) || !port.Bind(blockName, 1)) {
            std::fprintf(stderr, "cannot create the block or the port\n");
            std::exit(1);
        }
        block = static_cast<EngineBlock*>(memory.Data());
    }
    void Prepare(int convertMode, int cpuUsage, int totalSeconds) {
        std::memset(block, 0, EngineBlock::kSize);
        block->notifyWindow = 1;
        block->status = 1;
        block->convertMode = convertMode;
        block->cpuUsage = cpuUsage;
        block->totalSeconds = totalSeconds;
    }
    // Runs the engine like the window's runner: the argument text split by the same rules.
    double Engine(const std::string& argumentText) {
        std::vector<std::string> argv = SplitArgumentText(argumentText);
        argv.insert(argv.begin(), RAV);
        const double t = RunSeconds(argv);
        port.Drain();
        if (block->status != 0) {
            std::fprintf(stderr, "engine status %d for%s\n", block->status, argumentText.c_str());
            std::exit(1);
        }
        return t;
    }
};

}  // namespace

int RunBench() {
    char folder[] = "/tmp/bench-engine-XXXXXX";
    if (::mkdtemp(folder) == nullptr) {
        return 1;
    }
    const std::string dir = std::string(folder) + "/";
    ::setenv("XDG_RUNTIME_DIR", folder, 1);
    const std::string clip = dir + "clip.mp4", hd = dir + "hd.mp4";
    MakeTestClip(clip, {.width = 640, .height = 360, .seconds = 60, .preset = "medium"});
    MakeTestClip(hd, {.width = 1280, .height = 720, .seconds = 30, .rate = 30});

    Window w;
    const std::string options =
        "-ovc lavc -lavcopts vcodec=mpeg4:vbitrate=1200:aspect=16/9 -ffourcc DX50 "
        "-vf scale=640:-3,harddup -ofps 25.000000 -oac mp3lame -lameopts cbr:br=128 "
        "-srate 44100 -channels 2 -af volume=0  -idx";
    auto engineText = [&](const std::string& out) {
        return " -sfm " + w.blockName + " " + QuoteArgument(clip) + " " + options + " -o " +
               QuoteArgument(out);
    };
    EngineRequest request;
    std::string error;
    if (!ParseEngineArguments(SplitArgumentText(engineText(dir + "x.avi")), &request, &error)) {
        std::fprintf(stderr, "%s\n", error.c_str());
        return 1;
    }
    int n = 0;
    std::vector<double> engine, direct;
    for (int i = 0; i < 5; ++i) {
        w.Prepare(1, 0, 60);
        engine.push_back(w.Engine(engineText(dir + "e" + std::to_string(n++) + ".avi")));
        std::vector<std::string> cmd =
            BuildFfmpegCommand(request, {clip}, dir + "d" + std::to_string(n++) + ".avi");
        direct.push_back(RunSeconds(cmd));
    }
    std::vector<double> identify, probe;
    const std::string idText = " -sfm " + w.blockName + " -endpos 3 " + QuoteArgument(hd) +
                               " -oac mp3lame -ovc lavc -of mpeg -lameopts abr:br=192:mode=0"
                               " -lavcopts vcodec=mpeg1video:keyint=12 -mpegopts format=mpeg1"
                               " -ofps 23.976025 -o " +
                               QuoteArgument(dir + "test.mpg");
    for (int i = 0; i < 7; ++i) {
        w.Prepare(0, 0, 0);
        identify.push_back(w.Engine(idText));
        probe.push_back(RunSeconds({"ffprobe", "-v", "quiet", hd}));
    }
    // Each throttled run is set against a full-speed run of its own round, the three in an
    // order that turns from round to round and all on the same two processors: the load of the
    // rest of the machine, which drifts over a minute, then weighs on both sides of a ratio.
    const bool pinned = PinToLast(2);
    std::vector<double> ratio1, ratio2, share1, share2;
    for (int round = 0; round < 9; ++round) {
        double seconds[3] = {}, cpu[3] = {};
        for (int k = 0; k < 3; ++k) {
            const int usage = (round + k) % 3;
            w.Prepare(1, usage, 60);
            const double before = ChildrenCpuSeconds();
            seconds[usage] = w.Engine(engineText(dir + "c" + std::to_string(n++) + ".avi"));
            cpu[usage] = ChildrenCpuSeconds() - before;
        }
        ratio1.push_back(seconds[1] / seconds[0]);
        ratio2.push_back(seconds[2] / seconds[0]);
        const double fullRate = cpu[0] / seconds[0];
        share1.push_back(cpu[1] / seconds[1] / fullRate);
        share2.push_back(cpu[2] / seconds[2] / fullRate);
    }
    const double conv = Median(engine) / Median(direct);
    const double id = Median(identify) / Median(probe);
    std::printf("conversion: engine %.3f s, ffmpeg %.3f s, ratio %.3f (target at most 1.03)\n",
                Median(engine), Median(direct), conv);
    std::printf("identification: engine %.3f s, ffprobe %.3f s, ratio %.3f (target at most 1.5)\n",
                Median(identify), Median(probe), id);
    const char* where = pinned ? "on 2 processors" : "unpinned";
    const struct {
        int usage;
        double promise;
        const std::vector<double>&ratio, &share;
    } limits[] = {{1, 0.85, ratio1, share1}, {2, 0.70, ratio2, share2}};
    for (const auto& l : limits) {
        const auto [rLow, rHigh] = Range(l.ratio);
        const auto [sLow, sHigh] = Range(l.share);
        std::printf("cpuUsage %d: ratio %.3f (target %.3f +- 0.06), rounds %.3f to %.3f, %s\n",
                    l.usage, Median(l.ratio), 1 / l.promise, rLow, rHigh, where);
        std::printf("cpuUsage %d: CPU share %.3f (target %.2f +- 0.05), rounds %.3f to %.3f\n",
                    l.usage, Median(l.share), l.promise, sLow, sHigh);
    }
    std::error_code ec;
    std::filesystem::remove_all(dir, ec);
    return 0;
}

int main() {
    return RunReportingFailure(RunBench);
}
