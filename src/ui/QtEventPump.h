#pragma once

#include "engine/EngineRunner.h"

// Keeps the window painting and answering while a tool runs.
class QtEventPump : public EventPump {
public:
    void PumpMessages() override;
    // Sleeps in the Qt event loop itself, so input and the tools' port messages are handled as
    // they come, and returns once a descriptor can be read or the time is up.
    void PumpUntilReadable(const std::vector<int>& fds, int timeoutMs) override;
};
