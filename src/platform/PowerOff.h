#pragma once

#include <memory>
#include <string>
#include <vector>

class ChildProcess;

// The command that powers the machine off, started without a shell.
class PowerOff {
public:
    // An empty command never starts anything.
    explicit PowerOff(std::vector<std::string> argv);
    ~PowerOff();
    PowerOff(const PowerOff&) = delete;
    PowerOff& operator=(const PowerOff&) = delete;

    // Starts the command and returns without waiting for it; the result is not examined. While
    // the last start still runs (an authorisation prompt, say) no second one is stacked on it.
    // True when a command was started.
    bool ShutDownComputer();
    const std::vector<std::string>& command() const { return argv_; }

private:
    std::vector<std::string> argv_;
    std::unique_ptr<ChildProcess> last_;
};

// "systemctl poweroff": only the program's main may hand it on, never a test.
std::vector<std::string> DefaultPowerOffCommand();
