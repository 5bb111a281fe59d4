#pragma once

#include <string>

#include "app/Prompter.h"
#include "platform/Process.h"

// Dispatches everything waiting in the window's queue, posted tool messages included.
class EventPump {
public:
    virtual ~EventPump() = default;
    virtual void PumpMessages() = 0;
};

// The engine's program in the program folder: rav in the edition with subtitles, else dede.
std::string EngineProgramPath(const std::string& appFolder, int isSubEdition);

// Starts one tool at a time and waits for it while the window stays alive.
class EngineRunner {
public:
    // errorTitle titles the start failure's box: the name the platform gives the program.
    EngineRunner(Prompter& prompter, EventPump& pump, std::string errorTitle)
        : prompter_(prompter), pump_(pump), errorTitle_(std::move(errorTitle)) {}

    // argumentText begins with a blank and holds no program name. 1 when the tool started;
    // else the failure is shown and 0 returned.
    int StartTool(const std::string& program, const std::string& argumentText);
    // Returns once the tool has ended, pumping messages between slices.
    void WaitForTool(int sliceMs);
    bool toolRunning() const { return process_.running(); }
    // The process number of the last tool started, -1 before any.
    int lastPid() const { return process_.pid(); }

private:
    Prompter& prompter_;
    EventPump& pump_;
    std::string errorTitle_;
    ChildProcess process_;
};
