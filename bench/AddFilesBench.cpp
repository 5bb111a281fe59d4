// Adding many files to the window with the real engine against the same number of bare ffprobe
// runs of them, measured in this run: 200 short clips (target at most 1.5), in rounds taken
// side by side so that the machine's load weighs on both; the median round.
#include <QApplication>
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "WindowBenchSetup.h"
#include "app/AppGlobals.h"
#include "profiles/ProfileDatabase.h"
#include "profiles/SettingsStore.h"
#include "support/FakePrompter.h"
#include "support/MediaTools.h"
#include "ui/CConverterDlg.h"
#include "ui/SourceRowsModel.h"

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

namespace {

double Since(Clock::time_point t) {
    return std::chrono::duration<double>(Clock::now() - t).count();
}

}  // namespace

int main(int argc, char** argv) {
    // This must stay ahead of QApplication: the call sets QT_QPA_PLATFORM to offscreen, and Qt
    // reads that while the application object is built.
    const std::string dir = MakeWindowBenchFolder("adding");
    if (dir.empty()) {
        return 1;
    }
    QApplication app(argc, argv);

    AppGlobals g;
    if (!LoadWindowBenchGlobals(g, "Adding_Bench", dir, dir)) {
        return 1;
    }
    constexpr int kClips = 200;
    // One clip is encoded and then copied, so the 200 paths differ but their content does not, and
    // each ffprobe run has the same work. The source clip.MP4 is not in the list itself.
    MakeClip(dir + "media/clip.MP4", {.seconds = 1, .extra = {"-c:v", "mpeg4", "-c:a", "aac"}});
    std::vector<std::string> clips;
    for (int i = 0; i < kClips; ++i) {
        const std::string p = dir + "media/clip" + std::to_string(i) + ".MP4";
        fs::copy_file(dir + "media/clip.MP4", p);
        clips.push_back(p);
    }
    FakePrompter prompter;
    auto dlg = std::make_unique<CConverterDlg>(g, dir + "program/");
    dlg->SetPrompter(&prompter);
    dlg->show();

    std::vector<double> ratios;
    double adding = 0, probing = 0;
    constexpr int kRounds = 3;
    for (int round = 0; round < kRounds; ++round) {
        // Emptied before the clock starts, so that a round neither pays for the clearing nor
        // carries rows over from the last one; the count below must come to exactly kClips.
        dlg->rows()->RemoveAllRows();
        auto t = Clock::now();
        dlg->AddDroppedFiles(clips);
        const double a = Since(t);
        // With fewer rows than clips the adding would have done less work than the probing, and
        // the ratio would mean nothing.
        if (dlg->rows()->rowCount() != kClips) {
            std::fprintf(stderr, "only %d clips added\n", dlg->rows()->rowCount());
            return 1;
        }
        t = Clock::now();
        for (const std::string& c : clips) {
            RunAndRead({"ffprobe", "-v", "quiet", c});
        }
        const double p = Since(t);
        adding += a;
        probing += p;
        // The ratio is taken within the round; the two sums serve only for the printed means.
        ratios.push_back(a / p);
    }
    // Sorted, so that index 3 / 2 = 1 is the median and the two ends are the range: 1.4, 1.1, 1.2
    // prints 1.20 with rounds 1.10 to 1.40.
    std::sort(ratios.begin(), ratios.end());
    std::printf(
        "adding %d clips: %.2f s, %d ffprobe runs %.2f s (means of %d rounds), ratio %.2f "
        "(median; rounds %.2f to %.2f; target at most 1.5)\n",
        kClips, adding / kRounds, kClips, probing / kRounds, kRounds, ratios[kRounds / 2],
        ratios.front(), ratios.back());
    // The window is destroyed while its folder still exists.
    dlg.reset();
    fs::remove_all(dir);
    return 0;
}
