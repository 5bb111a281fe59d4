#pragma once

#include <atomic>
#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string_view>

#include "engine/StreamInfo.h"

// The 1912 bytes the window and a tool share: the run's parameters, the abort request, the final
// status and, after an identification run, the media description of a file.
struct EngineBlock {
    static constexpr int kSize = 1912;
    static constexpr int kStreams = 16;

    static constexpr int32_t kStatusOk = 0;
    static constexpr int32_t kStatusFailed = 1;
    static constexpr int32_t kStatusStopped = 2;
    static constexpr int32_t kStatusError = 99;

    int32_t notifyWindow;
    int32_t status;
    char reserved[1024];
    int32_t convertMode;
    int32_t abortRequest;
    int32_t cpuUsage;
    char videoCodec[32];
    char audioCodec[32];
    int32_t videoBitrate;
    uint32_t duration;
    int32_t width;
    int32_t height;
    float frameRate;
    int32_t audioBitrate;
    int32_t sampleRate;
    int32_t channels;
    int32_t totalSeconds;
    StreamInfo streams[kStreams];
};

static_assert(std::endian::native == std::endian::little, "the block's fields are little-endian");
static_assert(sizeof(EngineBlock) == EngineBlock::kSize);
static_assert(offsetof(EngineBlock, status) == 4);
static_assert(offsetof(EngineBlock, reserved) == 8);
static_assert(offsetof(EngineBlock, convertMode) == 1032);
static_assert(offsetof(EngineBlock, abortRequest) == 1036);
static_assert(offsetof(EngineBlock, cpuUsage) == 1040);
static_assert(offsetof(EngineBlock, videoCodec) == 1044);
static_assert(offsetof(EngineBlock, audioCodec) == 1076);
static_assert(offsetof(EngineBlock, videoBitrate) == 1108);
static_assert(offsetof(EngineBlock, duration) == 1112);
static_assert(offsetof(EngineBlock, width) == 1116);
static_assert(offsetof(EngineBlock, height) == 1120);
static_assert(offsetof(EngineBlock, frameRate) == 1124);
static_assert(offsetof(EngineBlock, audioBitrate) == 1128);
static_assert(offsetof(EngineBlock, sampleRate) == 1132);
static_assert(offsetof(EngineBlock, channels) == 1136);
static_assert(offsetof(EngineBlock, totalSeconds) == 1140);
static_assert(offsetof(EngineBlock, streams) == 1144);
static_assert(std::atomic_ref<int32_t>::required_alignment <= alignof(int32_t));

// The abort request is the one word written while the other side runs.
inline int32_t ReadAbortRequest(EngineBlock& block) {
    return std::atomic_ref<int32_t>(block.abortRequest).load(std::memory_order_acquire);
}
inline void WriteAbortRequest(EngineBlock& block, int32_t value) {
    std::atomic_ref<int32_t>(block.abortRequest).store(value, std::memory_order_release);
}

// Copies text into a fixed NUL-terminated field, cutting what does not fit.
template <std::size_t N>
void SetBlockText(char (&field)[N], std::string_view text) {
    const std::size_t n = text.size() < N - 1 ? text.size() : N - 1;
    std::memcpy(field, text.data(), n);
    std::memset(field + n, 0, N - n);
}

// Message 0x720: wParam the stage, lParam the progress.
inline constexpr uint32_t kEngineProgressMessage = 0x720;
