#pragma once

#include <chrono>
#include <string>
#include <vector>

#include "app/Prompter.h"
#include "engine/EngineBlock.h"
#include "platform/Process.h"

// Dispatches everything waiting in the window's queue, posted tool messages included.
class EventPump {
public:
    virtual ~EventPump() = default;
    virtual void PumpMessages() = 0;
    // Dispatches events until one of the descriptors can be read or timeoutMs has passed, so that
    // the window answers at once while it waits for a tool. This one waits first, then pumps.
    virtual void PumpUntilReadable(const std::vector<int>& fds, int timeoutMs) {
        WaitReadable(fds, timeoutMs);
        PumpMessages();
    }
    // True once the user asked for the running tool to be ended now, without its grace period.
    virtual bool EndToolAtOnce() { return false; }
};

// The engine's program in the program folder: rav in the edition with subtitles, else dede.
std::string EngineProgramPath(const std::string& appFolder, int isSubEdition);

// What a tool wrote to its error output: its one-line reason and its last lines.
struct ToolReport {
    std::string reason;
    std::vector<std::string> lines;
};

// The reason a tool gives for its failure: its last own line ("tool: why", the tool named as in
// program, or "engine: why"), and when that one ends in a colon, the first line after it that
// names a fault (else the first after it); without such a line, the last line.
std::string ToolFailureReason(const std::vector<std::string>& lines, const std::string& program);

// Starts one tool at a time and waits for it while the window stays alive.
class EngineRunner {
public:
    // How long a tool asked to stop may take before its process group is ended.
    static constexpr std::chrono::milliseconds kStopGrace{5000};
    // How long a tool told to terminate may take before it is killed.
    static constexpr std::chrono::milliseconds kTerminateGrace{1000};
    // Lines of a tool's error output kept for each run.
    static constexpr std::size_t kReportLines = 64;

    // errorTitle titles the start failure's box: the name the platform gives the program.
    EngineRunner(Prompter& prompter, EventPump& pump, std::string errorTitle)
        : prompter_(prompter), pump_(pump), errorTitle_(std::move(errorTitle)) {}

    // argumentText begins with a blank and holds no program name. 1 when the tool started;
    // else the failure is shown and 0 returned.
    int StartTool(const std::string& program, const std::string& argumentText);
    // Returns once the tool has ended, dispatching events as they come and at least every
    // sliceMs. Once abortWatch (if given) holds an abort request, the tool has stopGrace() to
    // end; then its process group is terminated, and killed when that is not obeyed either.
    void WaitForTool(int sliceMs, EngineBlock* abortWatch = nullptr);
    bool toolRunning() const { return process_.running(); }
    // The process number of the last tool started, -1 before any.
    int lastPid() const { return process_.pid(); }
    // True when the last tool was ended by this runner after a stop it did not obey.
    bool lastEndedByForce() const { return endedByForce_; }
    // The last tool's error output and reason; empty while none ran.
    ToolReport lastReport() const;

    std::chrono::milliseconds stopGrace() const { return stopGrace_; }
    void SetStopGrace(std::chrono::milliseconds grace) { stopGrace_ = grace; }
    // A tool leads a session of its own unless told to stay in this one (a group of its own
    // there), where whoever holds this process's session reaches the tool too.
    void SetStaysInSession(bool stays) { staysInSession_ = stays; }

private:
    Prompter& prompter_;
    EventPump& pump_;
    std::string errorTitle_;
    std::string program_;
    ChildProcess process_;
    bool started_ = false;
    bool endedByForce_ = false;
    std::chrono::milliseconds stopGrace_ = kStopGrace;
    bool staysInSession_ = false;
};
