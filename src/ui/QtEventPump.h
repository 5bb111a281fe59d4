#pragma once

#include "engine/EngineRunner.h"

// Keeps the window painting and answering while a tool runs.
class QtEventPump : public EventPump {
public:
    void PumpMessages() override;
};
