#pragma once

#include <cstdint>
#include <string>

#include "engine/EngineBlock.h"

// A batch this long has likely lost the user's attention to other windows.
inline constexpr uint32_t kLongBatchMs = 30000;

// The end of a long batch is announced on the desktop, unless the user is looking at the window.
inline bool ShouldAnnounceBatchEnd(uint32_t elapsedMs, bool windowActive) {
    return !windowActive && elapsedMs >= kLongBatchMs;
}

// What the announcement says, from the block status the batch ended with.
inline std::string BatchEndText(int32_t status) {
    if (status == EngineBlock::kStatusOk) {
        return "Mission accomplished!";
    }
    if (status == EngineBlock::kStatusStopped) {
        return "Aborted by user!";
    }
    return "The conversion failed.";
}
