#pragma once

#include <functional>

#include "engine/EngineBlock.h"
#include "engine/EngineRunner.h"
#include "platform/MessagePort.h"

// Ctrl+C, a terminate or a hang-up from now on asks the running tool to stop, as a confirmed
// Stop does in the window; a second one asks for the tool to be ended at once.
void InstallStopRequest();
bool StopRequested();
// True once the stop signal came twice.
bool StopRequestedAgain();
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
    // Wakes for the port's messages too, so progress is shown as it comes.
    void PumpUntilReadable(const std::vector<int>& fds, int timeoutMs) override;
    bool EndToolAtOnce() override { return StopRequestedAgain(); }
    // For a worker that leads a session its coordinator pauses: a stop resumes the whole session
    // once, since a coordinator that died during a pause cannot.
    void ResumeSessionOnStop() { resumeSessionOnStop_ = true; }

private:
    MessagePort& port_;
    EngineBlock* block_;
    ProgressHandler onProgress_;
    bool resumeSessionOnStop_ = false;
};
