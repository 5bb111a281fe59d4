// The batch mode against the FFmpeg commands its engine runs, each measured in this run on clips
// made here (the commands recorded from the engine itself, then run by GNU parallel):
//   phone:  48 ten-second 640x360 clips to the iPhone profile, --jobs auto vs GNU parallel
//           -j <processors> (target at most 1.10), and the speed-up of --jobs auto over --jobs 1
//           against parallel's over -j 1 (target at least 0.9 of it);
//   hd:     4 long 720p clips to H.264, --jobs auto vs --jobs 1 (target at most 1.0);
//   slurm:  16 ten-second clips through a single-node Slurm cluster vs --jobs auto (at most 1.3);
//   cpu:    CPU Usage 85 % and 70 % vs full speed with --jobs auto: wall time 1/0.85 and 1/0.70
//           (within 0.06), processor time per second from /proc 0.85 and 0.70 (within 0.05);
//   growth: 1, 10, 50 and 200 two-second clips, --jobs auto, the time per file above the same
//           commands under GNU parallel (target: the same for every size).
// Arguments pick benches by name; none runs them all. Timing never fails a bench.
#include <cstdio>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "BatchBenchFolder.h"
#include "BenchRun.h"
#include "EngineCommandTemplate.h"
#include "platform/UsableCores.h"
#ifdef BENCH_SLURM_CLUSTER
#include "support/SlurmCluster.h"
#endif

namespace {

constexpr const char* kPhoneProfile = "apple-iphone";
constexpr const char* kHdProfile = "generic-mp4h264";

struct Bench {
    BatchBenchFolder& folder;
    int processors;
    std::string autoJobs, oneJob;  // "" where this converter has no --jobs

    double Parallel(const EngineCommandTemplate& command, int jobs,
                    const std::vector<std::string>& clips) {
        const double seconds =
            RunSeconds(command.Parallel(jobs, clips, folder.FreshOutputFolder()));
        folder.RemoveOutputs();
        return seconds;
    }
    // Each round runs every side once, in an order that turns from round to round, so that a
    // drift of the machine's load weighs on every side of a ratio.
    void Rounds(int rounds, const std::vector<std::function<void()>>& sides) {
        for (int round = 0; round < rounds; ++round) {
            for (std::size_t k = 0; k < sides.size(); ++k) {
                sides[(static_cast<std::size_t>(round) + k) % sides.size()]();
            }
        }
    }
    const char* AutoName() const { return autoJobs.empty() ? "one at a time" : "--jobs auto"; }
    const char* OneName() const { return oneJob.empty() ? "one at a time" : "--jobs 1"; }
};

void PhoneBatch(Bench& b) {
    const std::vector<std::string> clips = b.folder.MakeClips("phone", {.seconds = 10}, 48);
    const EngineCommandTemplate command(b.folder, kPhoneProfile, clips.front());
    std::vector<double> automatic, one, parallel, sequential;
    b.Rounds(3, {[&] { automatic.push_back(b.folder.Batch(kPhoneProfile, clips, b.autoJobs)); },
                 [&] { one.push_back(b.folder.Batch(kPhoneProfile, clips, b.oneJob)); },
                 [&] { parallel.push_back(b.Parallel(command, b.processors, clips)); },
                 [&] { sequential.push_back(b.Parallel(command, 1, clips)); }});
    const double a = Median(automatic), o = Median(one), p = Median(parallel),
                 s = Median(sequential);
    std::printf("phone: 48 clips of 10 s 640x360 to %s, %d processors\n", kPhoneProfile,
                b.processors);
    std::printf("phone: %s %.2f s, GNU parallel -j %d %.2f s, ratio %.3f (target at most 1.10)\n",
                b.AutoName(), a, b.processors, p, a / p);
    std::printf(
        "phone: speed-up %.2f over %s (%.2f s); GNU parallel's %.2f over -j 1 "
        "(%.2f s); share %.3f (target at least 0.90)\n",
        o / a, b.OneName(), o, s / p, s, (o / a) / (s / p));
}

void HdBatch(Bench& b) {
    const std::vector<std::string> clips =
        b.folder.MakeClips("hd", {.width = 1280, .height = 720, .seconds = 25}, 4);
    std::vector<double> automatic, one;
    b.Rounds(3, {[&] { automatic.push_back(b.folder.Batch(kHdProfile, clips, b.autoJobs)); },
                 [&] { one.push_back(b.folder.Batch(kHdProfile, clips, b.oneJob)); }});
    const double a = Median(automatic), o = Median(one);
    std::printf(
        "hd: 4 clips of 25 s 1280x720 to %s: %s %.2f s, %s %.2f s, ratio %.3f "
        "(target at most 1.0)\n",
        kHdProfile, b.AutoName(), a, b.OneName(), o, a / o);
}

void SlurmBatch(Bench& b) {
    std::string skipped = !b.folder.Knows("--slurm") ? "this converter has no --slurm" : "";
#ifdef BENCH_SLURM_CLUSTER
    skipped = skipped.empty() ? SlurmCluster::WhyNot() : skipped;
#else
    skipped = skipped.empty() ? "this build has no cluster of its own to start" : skipped;
#endif
    if (!skipped.empty()) {
        std::printf("slurm: skipped: %s\n", skipped.c_str());
        return;
    }
#ifdef BENCH_SLURM_CLUSTER
    const std::vector<std::string> clips = b.folder.MakeClips("phone", {.seconds = 10}, 16);
    // Slurm holds a freed processor for batch_sched_delay (3 s by default) before it starts the
    // next task on it; a cluster made for many short jobs shortens that.
    for (const char* parameters : {"", "batch_sched_delay=0"}) {
        // Each cluster in a folder of its own: no state of the other's.
        const std::string parent = b.folder.path() + (*parameters ? "tuned/" : "");
        std::filesystem::create_directories(parent);
        const SlurmCluster cluster(parent, 1001, parameters);
        if (!cluster.ready()) {
            std::printf("slurm: skipped: the cluster did not start: %s\n",
                        cluster.problem().c_str());
            return;
        }
        std::vector<double> slurm, automatic;
        b.Rounds(3,
                 {[&] { slurm.push_back(b.folder.Batch(kPhoneProfile, clips, "", {"--slurm"})); },
                  [&] { automatic.push_back(b.folder.Batch(kPhoneProfile, clips, b.autoJobs)); }});
        const double s = Median(slurm), a = Median(automatic);
        std::printf(
            "slurm: 16 clips of 10 s to %s on a single-node cluster (%s): --slurm %.2f s, %s "
            "%.2f s, ratio %.3f (target at most 1.3)\n",
            kPhoneProfile, *parameters ? parameters : "Slurm's default scheduling", s, b.AutoName(),
            a, s / a);
    }
#endif
}

void CpuLimit(Bench& b) {
    // One file at a time, a batch of 48 would take minutes.
    const int count = b.autoJobs.empty() ? 8 : 48;
    const std::vector<std::string> clips = b.folder.MakeClips("phone", {.seconds = 10}, count);
    std::vector<double> ratio[3], share[3];
    for (int round = 0; round < 5; ++round) {
        double seconds[3] = {}, cpu[3] = {};
        for (int k = 0; k < 3; ++k) {
            const int usage = (round + k) % 3;
            b.folder.SetCpuUsage(usage);
            const double before = ChildrenCpuSeconds();
            seconds[usage] = b.folder.Batch(kPhoneProfile, clips, b.autoJobs);
            cpu[usage] = ChildrenCpuSeconds() - before;
        }
        b.folder.SetCpuUsage(0);
        const double fullRate = cpu[0] / seconds[0];
        for (int usage = 1; usage < 3; ++usage) {
            ratio[usage].push_back(seconds[usage] / seconds[0]);
            share[usage].push_back(cpu[usage] / seconds[usage] / fullRate);
        }
    }
    const double promise[3] = {1.0, 0.85, 0.70};
    for (int usage = 1; usage < 3; ++usage) {
        const auto [rLow, rHigh] = Range(ratio[usage]);
        const auto [sLow, sHigh] = Range(share[usage]);
        std::printf(
            "cpu: CPU Usage %.0f %%, %d clips %s: wall ratio %.3f (target %.3f +- 0.06), "
            "rounds %.3f to %.3f\n",
            promise[usage] * 100, count, b.AutoName(), Median(ratio[usage]), 1 / promise[usage],
            rLow, rHigh);
        std::printf(
            "cpu: CPU Usage %.0f %%: CPU share %.3f (target %.2f +- 0.05), rounds %.3f to "
            "%.3f\n",
            promise[usage] * 100, Median(share[usage]), promise[usage], sLow, sHigh);
    }
}

void Growth(Bench& b) {
    const std::vector<std::string> all = b.folder.MakeClips("short", {.seconds = 2}, 200);
    const EngineCommandTemplate command(b.folder, kPhoneProfile, all.front());
    for (const int n : {1, 10, 50, 200}) {
        const std::vector<std::string> clips(all.begin(), all.begin() + n);
        std::vector<double> batch, parallel;
        b.Rounds(n <= 10 ? 3 : 1,
                 {[&] { batch.push_back(b.folder.Batch(kPhoneProfile, clips, b.autoJobs)); },
                  [&] { parallel.push_back(b.Parallel(command, b.processors, clips)); }});
        const double t = Median(batch), p = Median(parallel);
        std::printf(
            "growth: %3d clips of 2 s, %s %.2f s (%.3f s a file), GNU parallel %.2f s: "
            "%.3f s a file more (target: the same for every size)\n",
            n, b.AutoName(), t, t / n, p, (t - p) / n);
    }
}

}  // namespace

int RunBenches(int argc, char** argv) {
    const struct {
        const char* name;
        void (*run)(Bench&);
    } benches[] = {{"phone", PhoneBatch},
                   {"hd", HdBatch},
                   {"slurm", SlurmBatch},
                   {"cpu", CpuLimit},
                   {"growth", Growth}};
    std::vector<std::string> picked(argv + 1, argv + argc);
    for (const std::string& name : picked) {
        bool known = false;
        for (const auto& bench : benches) {
            known = known || name == bench.name;
        }
        if (!known) {
            std::fprintf(stderr, "usage: %s [phone] [hd] [slurm] [cpu] [growth]\n", argv[0]);
            return 2;
        }
    }
    BatchBenchFolder folder;
    const bool jobs = folder.Knows("--jobs");
    Bench b{folder, UsableCores(), jobs ? "auto" : "", jobs ? "1" : ""};
    if (!jobs) {
        std::printf("this converter has no --jobs: its batches convert one file at a time\n");
    }
    for (const auto& bench : benches) {
        bool wanted = picked.empty();
        for (const std::string& name : picked) {
            wanted = wanted || name == bench.name;
        }
        if (wanted) {
            bench.run(b);
            std::fflush(stdout);
        }
    }
    return 0;
}

int main(int argc, char** argv) {
    return RunReportingFailure([&] { return RunBenches(argc, argv); });
}
