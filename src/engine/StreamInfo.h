#pragma once

#include <cstddef>
#include <cstdint>

// One stream of a file, as the engine reports it; the same 48 bytes in the engine block and in a
// source item.
struct StreamInfo {
    static constexpr int32_t kEnd = 0;
    static constexpr int32_t kAudio = 2;
    static constexpr int32_t kSubtitle = 3;

    int32_t kind;
    int32_t id;
    char language[8];  // ISO 639-2 code, NUL-terminated
    char title[32];    // NUL-terminated, may be empty
};

static_assert(sizeof(StreamInfo) == 48);
static_assert(offsetof(StreamInfo, id) == 4);
static_assert(offsetof(StreamInfo, language) == 8);
static_assert(offsetof(StreamInfo, title) == 16);
