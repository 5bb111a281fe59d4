#include "PowerOff.h"

#include "Process.h"

PowerOff::PowerOff(std::vector<std::string> argv) : argv_(std::move(argv)) {}

// A command still running is left to finish on its own; one that ended is reaped here.
PowerOff::~PowerOff() {
    if (last_) {
        last_->Wait(0);
    }
}

bool PowerOff::ShutDownComputer() {
    if (argv_.empty()) {
        return false;
    }
    if (last_ && !last_->Wait(0)) {
        return false;
    }
    auto child = std::make_unique<ChildProcess>();
    std::string error;
    if (!child->Start(argv_, &error)) {
        return false;
    }
    last_ = std::move(child);
    return true;
}

std::vector<std::string> DefaultPowerOffCommand() {
    return {"systemctl", "poweroff"};
}
