/*
 * Runs programs to their end, times them and condenses repeated figures. RunSeconds builds on
 * RunTimed and turns a non-zero exit code into a BenchFailure; MakeTestClip uses it, so a clip
 * that cannot be made stops the bench. RunReportingFailure is the outermost call, where such a
 * failure becomes a message and an exit code.
 */
#include "BenchRun.h"

#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "platform/Process.h"

int RunReportingFailure(const std::function<int()>& bench) {
    // Catching here makes the stack unwind, so destructors below run; an uncaught exception may
    // end the process without that.
    try {
        return bench();
    } catch (const BenchFailure& e) {
        std::fprintf(stderr, "%s\n", e.what());
        return 1;
    }
}

TimedRun RunTimed(const std::vector<std::string>& argv) {
    using Clock = std::chrono::steady_clock;
    ChildProcess p;
    std::string error;
    // Taken before Start, so the cost of creating the process counts too.
    const auto start = Clock::now();
    if (!p.Start(argv, &error, true)) {
        throw BenchFailure("cannot start " + argv[0] + ": " + error);
    }
    constexpr std::size_t kKept = 16000;
    std::string output;
    // Output is drained before waiting, because a child can stall on a full pipe that nobody
    // reads.
    while (p.ReadOutput(1000, &output)) {
        // Trimming only past 32000 characters, back to 16000, avoids shifting the text on every
        // read; the return makes the final cut.
        if (output.size() > 2 * kKept) {
            output.erase(0, output.size() - kKept);
        }
    }
    while (!p.Wait(1000)) {
    }
    const double seconds = std::chrono::duration<double>(Clock::now() - start).count();
    return {seconds, p.exitCode(),
            output.substr(output.size() > kKept ? output.size() - kKept : 0)};
}

double RunSeconds(const std::vector<std::string>& argv) {
    const TimedRun run = RunTimed(argv);
    if (run.exitCode != 0) {
        throw BenchFailure(run.lastOutput + "\n" + argv[0] + " failed (" +
                           std::to_string(run.exitCode) + ")");
    }
    return run.seconds;
}

double ChildrenCpuSeconds() {
    std::FILE* f = std::fopen("/proc/self/stat", "r");
    char text[1024] = {};
    const std::size_t n = f ? std::fread(text, 1, sizeof text - 1, f) : 0;
    if (f) {
        std::fclose(f);
    }
    // The program name may itself hold spaces or ')', so only the last ')' surely ends it.
    const char* p = n > 0 ? std::strrchr(text, ')') : nullptr;
    if (p == nullptr) {
        throw BenchFailure("cannot read /proc/self/stat");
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

// Sorts its own copy, leaving the caller's order alone. An even count gives the upper middle
// figure: 1, 2, 3, 4 gives 3. No figures give 0.
double Median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    return v.empty() ? 0 : v[v.size() / 2];
}

std::pair<double, double> Range(const std::vector<double>& v) {
    // For an empty vector minmax_element returns end iterators, which must not be dereferenced.
    if (v.empty()) {
        return {0, 0};
    }
    const auto [low, high] = std::minmax_element(v.begin(), v.end());
    return {*low, *high};
}

void MakeTestClip(const std::string& path, const TestClip& clip) {
    const std::string picture = "testsrc2=size=" + std::to_string(clip.width) + "x" +
                                std::to_string(clip.height) + ":rate=" + std::to_string(clip.rate);
    // Both generated sources are endless, so -t sets the length; -y replaces an existing clip
    // without asking.
    RunSeconds({"ffmpeg",    "-v",
                "error",     "-y",
                "-f",        "lavfi",
                "-i",        picture,
                "-f",        "lavfi",
                "-i",        "sine=f=440:sample_rate=48000",
                "-t",        std::to_string(clip.seconds),
                "-c:v",      "libx264",
                "-preset",   clip.preset,
                "-c:a",      "aac",
                "-shortest", path});
}
