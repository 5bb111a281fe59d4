/*
 * Runs a one-second countdown that ends in a shutdown callback, and reads the command that
 * switches the computer off. Start arms the timer, Tick counts and acts, and ShutDownNow, Cancel
 * and the destructor end the ticking through Stop.
 */
#include "Shutdown.h"

#include <sstream>

#include "platform/IniFile.h"
#include "platform/PowerOff.h"

std::string CountdownText(int seconds) {
    return "Your computer will be shut down after " + std::to_string(seconds) + " seconds.";
}

ShutdownCountdown::ShutdownCountdown(RepeatingTimer& timer, std::function<void()> shutDownComputer,
                                     std::function<void(const std::string&)> showText)
    : timer_(timer),
      shutDownComputer_(std::move(shutDownComputer)),
      showText_(std::move(showText)) {}

// The timer's callback holds this object's address, so it must not tick after destruction.
ShutdownCountdown::~ShutdownCountdown() {
    Stop();
}

void ShutdownCountdown::Start() {
    counter_ = kSeconds;
    if (showText_) {
        showText_(CountdownText(counter_));
    }
    running_ = true;
    timer_.Start(kIntervalMs, [this] { Tick(); });
}

// Start has already shown 30; tick 1 shows 29, tick 30 shows 0, and tick 31 reaches -1 and calls
// shutDownComputer_.
void ShutdownCountdown::Tick() {
    // Held at -1 once the count is over: every tick then only retries.
    if (counter_ >= 0) {
        --counter_;
    }
    if (counter_ < 0) {
        if (shutDownComputer_) {
            shutDownComputer_();
        }
    } else if (showText_) {
        showText_(CountdownText(counter_));
    }
}

void ShutdownCountdown::ShutDownNow() {
    Stop();
    if (shutDownComputer_) {
        shutDownComputer_();
    }
}

void ShutdownCountdown::Cancel() {
    Stop();
}

void ShutdownCountdown::Stop() {
    if (running_) {
        running_ = false;
        timer_.Stop();
    }
}

std::vector<std::string> ReadPowerOffCommand(const std::string& appIniPath) {
    std::istringstream words(ReadIniString(appIniPath, "main", "PowerOffCommand", "", 1024));
    std::vector<std::string> argv;
    // Quotes have no special meaning here: a quoted argument with a blank in it becomes two words.
    for (std::string w; words >> w;) {
        argv.push_back(w);
    }
    return argv.empty() ? DefaultPowerOffCommand() : argv;
}
