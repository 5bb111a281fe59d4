#pragma once

#include <functional>

#include "engine/EngineBlock.h"
#include "engine/EngineRunner.h"
#include "platform/MessagePort.h"

// Ctrl+C, a terminate or a hang-up from now on asks the running tool to stop, as a confirmed
// Stop does in the window.
void InstallStopRequest();
bool StopRequested();
// For tests: as if the signal had come, or back to none.
void SetStopRequested(bool requested);

// The window's event loop for a run without one: drains the tools' message port and turns a stop
// request into the block's abort request, again on every pump, since the batch clears that
// request before each file.
class ConsolePump : public EventPump {
public:
    using ProgressHandler = std::function<void(int stage, int progress)>;

    ConsolePump(MessagePort& port, EngineBlock* block, ProgressHandler onProgress)
        : port_(port), block_(block), onProgress_(std::move(onProgress)) {}
    void PumpMessages() override;

private:
    MessagePort& port_;
    EngineBlock* block_;
    ProgressHandler onProgress_;
};
