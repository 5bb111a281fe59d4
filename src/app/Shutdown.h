#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

// A timer that calls back at a fixed interval until stopped; the window's runs on its event loop,
// tests tick by hand.
class RepeatingTimer {
public:
    virtual ~RepeatingTimer() = default;
    virtual void Start(int intervalMs, std::function<void()> onTick) = 0;
    virtual void Stop() = 0;
};

// "Your computer will be shut down after %d seconds."
std::string CountdownText(int seconds);

// The countdown before the automatic shutdown: the text counts 29 down to 0, the 31st tick tries
// the shutdown and every later tick tries again, until "Shut down" or "Cancel".
class ShutdownCountdown {
public:
    static constexpr int32_t kSeconds = 30;
    static constexpr int kIntervalMs = 1000;

    ShutdownCountdown(RepeatingTimer& timer, std::function<void()> shutDownComputer,
                      std::function<void(const std::string&)> showText);
    ~ShutdownCountdown();
    ShutdownCountdown(const ShutdownCountdown&) = delete;
    ShutdownCountdown& operator=(const ShutdownCountdown&) = delete;

    void Start();
    // "Shut down": at once, without waiting for the count.
    void ShutDownNow();
    // "Cancel": the computer stays on.
    void Cancel();
    int32_t counter() const { return counter_; }

private:
    void Tick();
    void Stop();

    RepeatingTimer& timer_;
    std::function<void()> shutDownComputer_;
    std::function<void(const std::string&)> showText_;
    int32_t counter_ = kSeconds;
    bool running_ = false;
};

// The power-off command: app.ini's "PowerOffCommand" in section "main", split at blanks, or
// DefaultPowerOffCommand() when the key is missing or blank. For the program's main only.
std::vector<std::string> ReadPowerOffCommand(const std::string& appIniPath);
