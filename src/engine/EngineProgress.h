#pragma once

#include <cstdint>
#include <string>

#include "app/Prompter.h"
#include "engine/EngineBlock.h"

// Where the progress of a run shows in the window.
class ProgressView {
public:
    virtual ~ProgressView() = default;
    virtual void SetProgressPos(int pos) = 0;  // 0..10000
    virtual void SetRowStatus(int row, const std::string& text) = 0;
    virtual void SetProgressText(const std::string& text) = 0;
    virtual void SetElapsedText(const std::string& text) = 0;
};

class TickClock {
public:
    virtual ~TickClock() = default;
    virtual uint32_t TickMs() = 0;
};

// Milliseconds of the monotonic clock, wrapping as a tick count does.
class SteadyTickClock : public TickClock {
public:
    uint32_t TickMs() override;
};

// What the batch tells the progress display about itself.
struct BatchProgressState {
    bool inItemLoop = false;    // converting the rows, one by one
    bool joiningStep = false;   // the joiner edition's merge after the loop
    int currentRow = -1;        // the row being converted
    uint32_t startTick = 0;     // when the batch started
    uint32_t lastAccepted = 0;  // last progress message shown
    uint32_t vobTotalMB = 0;    // megabytes of temporary VOB files, for stage 1
};

inline constexpr int kProgressThrottleMs = 200;

// Handles message 0x720 (stage, progress). Returns 0.
int OnEngineProgress(int stage, int progress, BatchProgressState& batch, ProgressView& view,
                     TickClock& clock);

// The Stop button: asks, and on OK sets the abort request the running tool watches.
void OnStop(Prompter& prompter, EngineBlock& block);
