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

#include "EngineArguments.h"
#include "FfmpegCommand.h"
#include "engine/ArgumentText.h"
#include "engine/EngineBlock.h"
#include "platform/MessagePort.h"
#include "platform/Process.h"
#include "platform/SharedMemory.h"

namespace {

using Clock = std::chrono::steady_clock;

double Seconds(Clock::duration d) {
    return std::chrono::duration<double>(d).count();
}

double Run(const std::vector<std::string>& argv) {
    ChildProcess p;
    std::string error;
    const auto start = Clock::now();
    // Its output is read, as the engine reads its encoder's progress, and not printed.
    if (!p.Start(argv, &error, true)) {
        std::fprintf(stderr, "cannot start %s: %s\n", argv[0].c_str(), error.c_str());
        std::exit(1);
    }
    std::string output;
    while (p.ReadOutput(1000, &output)) {
        output.clear();
    }
    while (!p.Wait(1000)) {
    }
    if (p.exitCode() != 0) {
        std::fprintf(stderr, "%s failed (%d)\n", argv[0].c_str(), p.exitCode());
        std::exit(1);
    }
    return Seconds(Clock::now() - start);
}

// Processor time of the children this process has collected, from /proc.
double ChildrenCpuSeconds() {
    std::FILE* f = std::fopen("/proc/self/stat", "r");
    char text[1024] = {};
    const std::size_t n = f ? std::fread(text, 1, sizeof text - 1, f) : 0;
    if (f) {
        std::fclose(f);
    }
    const char* p = n > 0 ? std::strrchr(text, ')') : nullptr;
    if (p == nullptr) {
        std::fprintf(stderr, "cannot read /proc/self/stat\n");
        std::exit(1);
    }
    // After the name: state and 12 more fields, then cutime and cstime.
    long long field = 0, cutime = 0, cstime = 0;
    for (int i = 0; i < 15; ++i) {
        while (*p == ' ') {
            ++p;
        }
        field = i == 0 ? 0 : std::strtoll(p, nullptr, 10);
        cutime = i == 13 ? field : cutime;
        cstime = i == 14 ? field : cstime;
        while (*p != ' ' && *p != '\0') {
            ++p;
        }
    }
    return static_cast<double>(cutime + cstime) / static_cast<double>(::sysconf(_SC_CLK_TCK));
}

double Median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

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
        const double t = Run(argv);
        port.Drain();
        if (block->status != 0) {
            std::fprintf(stderr, "engine status %d for%s\n", block->status, argumentText.c_str());
            std::exit(1);
        }
        return t;
    }
};

}  // namespace

int main() {
    char folder[] = "/tmp/bench-engine-XXXXXX";
    if (::mkdtemp(folder) == nullptr) {
        return 1;
    }
    const std::string dir = std::string(folder) + "/";
    ::setenv("XDG_RUNTIME_DIR", folder, 1);
    const std::string clip = dir + "clip.mp4", hd = dir + "hd.mp4";
    Run({"ffmpeg", "-v", "error", "-f", "lavfi", "-i", "testsrc2=size=640x360:rate=25", "-f",
         "lavfi", "-i", "sine=f=440:sample_rate=48000", "-t", "60", "-c:v", "libx264", "-c:a",
         "aac", "-shortest", clip});
    Run({"ffmpeg",
         "-v",
         "error",
         "-f",
         "lavfi",
         "-i",
         "testsrc2=size=1280x720:rate=30",
         "-f",
         "lavfi",
         "-i",
         "sine=f=440",
         "-t",
         "30",
         "-c:v",
         "libx264",
         "-preset",
         "ultrafast",
         "-c:a",
         "aac",
         "-shortest",
         hd});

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
        direct.push_back(Run(cmd));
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
        probe.push_back(Run({"ffprobe", "-v", "quiet", hd}));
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
    const auto range = [](const std::vector<double>& v) {
        return std::pair{*std::min_element(v.begin(), v.end()),
                         *std::max_element(v.begin(), v.end())};
    };
    const struct {
        int usage;
        double promise;
        const std::vector<double>&ratio, &share;
    } limits[] = {{1, 0.85, ratio1, share1}, {2, 0.70, ratio2, share2}};
    for (const auto& l : limits) {
        const auto [rLow, rHigh] = range(l.ratio);
        const auto [sLow, sHigh] = range(l.share);
        std::printf("cpuUsage %d: ratio %.3f (target %.3f +- 0.06), rounds %.3f to %.3f, %s\n",
                    l.usage, Median(l.ratio), 1 / l.promise, rLow, rHigh, where);
        std::printf("cpuUsage %d: CPU share %.3f (target %.2f +- 0.05), rounds %.3f to %.3f\n",
                    l.usage, Median(l.share), l.promise, sLow, sHigh);
    }
    std::error_code ec;
    std::filesystem::remove_all(dir, ec);
    return 0;
}
