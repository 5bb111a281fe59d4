/*
 * Turns a tool's stage and progress numbers into the bar position, percentage texts and elapsed
 * time, and passes a confirmed stop to the tool through the shared block. OnEngineProgress
 * throttles and caps the message, Stage scales it to hundredths of a percent, and the view shows
 * the result. The batch state supplies the row, the start tick and the VOB total.
 */
#include "EngineProgress.h"

#include <chrono>
#include <cstdio>

#include "platform/PathUtils.h"
#include "text/TextFormat.h"

namespace {

struct StageView {
    const char* label;
    int value;
};

StageView Stage(int stage, int progress, const BatchProgressState& batch) {
    const uint32_t p = progress < 0 ? 0u : static_cast<uint32_t>(progress);
    switch (stage) {
        case 0:
            return {batch.joiningStep ? "Joinning Video Files" : "Current File Converted",
                    static_cast<int>(p)};
        // Progress here is measured against the VOB total: 350 of 1000 gives 3500, shown as
        // 35.00%. The product can reach 10,000,000,000, hence 64 bits.
        case 1:
            // No VOB total yet: nothing sensible to show.
            return {"Checking VOB files",
                    batch.vobTotalMB == 0
                        ? 0
                        : static_cast<int>(static_cast<uint64_t>(p) * 10000u / batch.vobTotalMB)};
        case 2:
            // Whole percent comes in: 42 becomes 4200.
            return {"Creating DVD Image", static_cast<int>(p * 100u)};
        case 3:
            return {"Scanning MPEG Files", static_cast<int>(p * 100u)};
        case 4:
            return {"Creating BIN/CUE Image", static_cast<int>(p * 100u)};
        default:
            return {"", static_cast<int>(p)};
    }
}

}  // namespace

int OnEngineProgress(int stage, int progress, BatchProgressState& batch, ProgressView& view,
                     TickClock& clock) {
    const uint32_t now = clock.TickMs();
    // Unsigned subtraction stays right when the tick count wraps: from 4294967200 to 150 is 246
    // ms, so the message is accepted. Those arriving sooner are dropped, not queued.
    if (now - batch.lastAccepted < static_cast<uint32_t>(kProgressThrottleMs)) {
        return 0;
    }
    batch.lastAccepted = now;
    if (progress > 1000000) {
        progress = 1000000;  // keeps the products below within 32 bits
    }
    StageView shown = Stage(stage, progress, batch);
    if (shown.value > 10000 || shown.value < 0) {
        shown.value = 10000;  // a tool that overshoots still reads as done, never beyond
    }
    view.SetProgressPos(shown.value);
    char text[64];
    // The row's own status changes only for stage 0 inside the item loop, so later steps leave it
    // alone.
    if (stage == 0 && batch.inItemLoop && batch.currentRow >= 0) {
        std::snprintf(text, sizeof text, "  %.2f%%", shown.value * 0.01);
        view.SetRowStatus(batch.currentRow, text);
    }
    std::snprintf(text, sizeof text, "%s: %.2f%%", shown.label, shown.value * 0.01);
    view.SetProgressText(text);
    const uint32_t elapsedSeconds = (now - batch.startTick) / 1000u;
    view.SetElapsedText("Elapsed Time:" + FormatDuration(elapsedSeconds));
    return 0;
}

void OnStop(Prompter& prompter, EngineBlock& block) {
    if (prompter.Show("\n  Are you sure?         \n\n", "Warning", Prompter::Buttons::OkCancel,
                      Prompter::Icon::Warning) == Prompter::Answer::Ok) {
        WriteAbortRequest(block, 1);
    }
}

uint32_t SteadyTickClock::TickMs() {
    using namespace std::chrono;
    // The cast keeps the low 32 bits, so only the difference between two readings has meaning.
    return static_cast<uint32_t>(
        duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count());
}
