// The window with the real engine, each figure against a reference measured in this run:
//   adding 50 clips vs 50 bare ffprobe runs of them (target at most 1.5),
//   converting three clips through the whole batch vs the same three ffmpeg runs (at most 1.10),
//   the window's memory with 10 000 rows (under 150 MB) and UpdateTotals on them (under 5 ms).
#include <QApplication>
#include <QComboBox>
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>

#include "EngineArguments.h"
#include "FfmpegCommand.h"
#include "WindowBenchSetup.h"
#include "app/AppGlobals.h"
#include "engine/ArgumentText.h"
#include "profiles/ProfileDatabase.h"
#include "profiles/SettingsStore.h"
#include "support/FakePrompter.h"
#include "support/MediaTools.h"
#include "ui/CConverterDlg.h"
#include "ui/COutputFormatPanel.h"
#include "ui/SourceRowsModel.h"

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

namespace {

double Since(Clock::time_point t) {
    return std::chrono::duration<double>(Clock::now() - t).count();
}

// Resident memory of this process in kB, from the kernel's own status text; 0 when the file cannot
// be read or has no such line.
long RssKb() {
    std::ifstream status("/proc/self/status");
    for (std::string line; std::getline(status, line);) {
        // A search limited to position 0 is a prefix test. The 6 skips "VmRSS:", then atol passes
        // over the blanks and stops at the unit, so "VmRSS:   51200 kB" gives 51200.
        if (line.rfind("VmRSS:", 0) == 0) {
            return std::atol(line.c_str() + 6);
        }
    }
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    // Comes before QApplication because it sets the platform and the folders in the environment.
    const std::string dir = MakeWindowBenchFolder("window");
    if (dir.empty()) {
        return 1;
    }
    QApplication app(argc, argv);

    AppGlobals g;
    if (!LoadWindowBenchGlobals(g, "Window_Bench", dir, dir + "out/", "generic-mp4h264")) {
        return 1;
    }
    MakeClip(
        dir + "media/clip.mp4",
        {.seconds = 5, .width = 320, .height = 240, .extra = {"-c:v", "libx264", "-c:a", "aac"}});
    QStringList clips;
    for (int i = 0; i < 50; ++i) {
        const std::string p = dir + "media/clip" + std::to_string(i) + ".mp4";
        fs::copy_file(dir + "media/clip.mp4", p);
        clips << QString::fromStdString(p);
    }

    FakePrompter prompter;
    auto dlg = std::make_unique<CConverterDlg>(g, dir + "program/");
    dlg->SetPrompter(&prompter);
    dlg->show();

    // Adding and probing are timed once each, unlike the batch below, so this ratio has no median
    // behind it.
    auto t = Clock::now();
    dlg->AddPaths(clips);
    const double adding = Since(t);
    t = Clock::now();
    for (const QString& c : clips) {
        RunAndRead({"ffprobe", "-v", "quiet", c.toStdString()});
    }
    const double probing = Since(t);
    if (dlg->rows()->rowCount() != 50) {
        std::fprintf(stderr, "only %d clips added\n", dlg->rows()->rowCount());
        return 1;
    }

    // Three clips through the batch, then the same three FFmpeg runs directly.
    while (dlg->rows()->rowCount() > 3) {
        // Later rows move up after each removal, so index 3 is removed again and again, 47 times
        // from 50 rows, and rows 0 to 2 stay.
        dlg->rows()->RemoveRow(3);
    }
    // The direct commands come from this text through the engine's argument parser and command
    // builder, not from a hand-written ffmpeg line. It is fixed here and does not follow the
    // profile chosen above: if that profile changes, this text must change with it or the two
    // sides do different work.
    const std::string options =
        "-ovc x264 -x264encopts bitrate=1500:threads=auto -vf scale=320:240,harddup "
        "-oac lavc -lavcopts acodec=aac:abitrate=128 -srate 44100 -channels 2  -of lavf "
        "-lavfopts format=mp4";
    std::vector<std::vector<std::string>> commands;
    std::string error;
    for (int i = 0; i < 3; ++i) {
        EngineRequest r;
        const std::string in = dir + "media/clip" + std::to_string(i) + ".mp4";
        const std::string text = " -sfm x " + QuoteArgument(in) + " " + options + " -o x.mp4";
        if (!ParseEngineArguments(SplitArgumentText(text), &r, &error)) {
            std::fprintf(stderr, "%s\n", error.c_str());
            return 1;
        }
        // Each direct run gets an output path of its own, which the rounds below delete by the
        // same name.
        commands.push_back(
            BuildFfmpegCommand(r, {in}, dir + "direct" + std::to_string(i) + ".mp4"));
    }
    // Rounds of the batch and the direct runs one after the other, so that the load of the rest
    // of the machine weighs on both sides of each round's ratio; the median of the rounds.
    std::vector<double> batchRatios;
    double batch = 0, direct = 0;
    for (int round = 0; round < 5; ++round) {
        // Both sides start every round without the previous outputs, and the deleting is not
        // timed. Neither call minds a missing path, so the first round needs no special case.
        fs::remove_all(dir + "out");
        for (int i = 0; i < 3; ++i) {
            fs::remove(dir + "direct" + std::to_string(i) + ".mp4");
            // Checked again for each round, so the batch does not depend on the state the previous
            // one left in the rows.
            dlg->rows()->SetChecked(i, true);
        }
        t = Clock::now();
        // Returns only when the batch has ended, so the time covers all three conversions and the
        // window's own work around them.
        dlg->OnConvert();
        const double b = Since(t);
        double d = 0;
        for (const auto& cmd : commands) {
            t = Clock::now();
            int code = 0;
            RunAndRead(cmd, &code);
            // The clock restarts for each command, so only the runs themselves are summed.
            d += Since(t);
        }
        batch += b;
        direct += d;
        batchRatios.push_back(b / d);
    }
    std::sort(batchRatios.begin(), batchRatios.end());

    dlg->rows()->RemoveAllRows();
    // Read with the window up and its rows gone, so the growth up to the second reading can be put
    // down to the 10000 rows.
    const long before = RssKb();
    SourceItem item;
    item.path = dir + "media/a-typical-name-for-a-video-file.mp4";
    item.duration = 600;
    item.endTime = 600;
    for (int i = 0; i < 10000; ++i) {
        dlg->rows()->Append(item);
    }
    // Events queued by the appends are handled first, so that what they allocate is in the second
    // reading.
    QApplication::processEvents();
    const long after = RssKb();
    std::vector<double> totals;
    for (int i = 0; i < 51; ++i) {
        t = Clock::now();
        dlg->UpdateTotals();
        // Seconds to milliseconds. With 51 samples, index 25 of the sorted list is the exact
        // middle, 25 on either side, and a single slow call does not move it far.
        totals.push_back(Since(t) * 1000);
    }
    std::sort(totals.begin(), totals.end());

    std::printf(
        "adding 50 clips: %.2f s, 50 ffprobe runs %.2f s, ratio %.2f (target at most 1.5)\n",
        adding, probing, adding / probing);
    std::printf(
        "batch of 3 clips: %.2f s, 3 ffmpeg runs %.2f s (means of 5 rounds), ratio %.2f "
        "(median; rounds %.2f to %.2f; target at most 1.10)\n",
        batch / 5, direct / 5, batchRatios[2], batchRatios.front(), batchRatios.back());
    // kB to MB: 81920 before and 102400 after print as 100.0 resident and 20.0 for the rows. The
    // target applies to the first figure.
    std::printf(
        "window with 10000 rows: %.1f MB resident (%.1f MB for the rows; target under 150)\n",
        after / 1024.0, (after - before) / 1024.0);
    std::printf("UpdateTotals on 10000 rows: %.3f ms median (target under 5)\n", totals[25]);
    dlg.reset();
    fs::remove_all(dir);
    return 0;
}
