#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "engine/EngineBlock.h"
#include "engine/EngineRunner.h"
#include "platform/MessagePort.h"
#include "platform/SharedMemory.h"
#include "support/FakePrompter.h"
#include "support/ProgramProcess.h"
#include "support/TempDir.h"

// Plays the main window around the authoring tools: a private runtime folder, the engine block,
// the message port and the runner, with every progress message recorded as it is pumped.
class AuthoringWindow : public EventPump {
public:
    struct Progress {
        int stage;
        int value;
    };

    AuthoringWindow();
    ~AuthoringWindow() override;

    EngineBlock& block() { return *static_cast<EngineBlock*>(memory_.Data()); }
    const std::string& blockName() const { return blockName_; }
    EngineRunner& runner() { return runner_; }
    FakePrompter& prompter() { return prompter_; }

    void PumpMessages() override;
    // Values of one stage in arrival order.
    std::vector<int> Values(int stage) const;

    // Runs a tool the way the runner does (argument text split by the window's rules) but with
    // its output captured, pumping between slices. The tool's exit code; -1 when it did not
    // start or outlived timeoutMs (then it is killed).
    int RunCaptured(const std::string& program, const std::string& argumentText,
                    int timeoutMs = 120000);
    // What the last captured run wrote to its output and errors.
    const std::string& output() const { return output_; }

    std::vector<Progress> progress;
    int pumps = 0;
    std::function<void()> onPump;

private:
    TempDir runtime_;
    std::string savedRuntime_;
    bool hadRuntime_ = false;
    std::string blockName_;
    SharedMemory memory_;
    MessagePort port_;
    FakePrompter prompter_;
    EngineRunner runner_;
    std::string output_;
};

// The program folder of the build, ending in '/'.
std::string ProgramDir();
