#pragma once

#include <cstdint>
#include <string>

#include "StreamInfo.h"

// One source video: where it is, what the probe found in it, the range to convert and its own
// subtitle and track options. Check box and status live in the list's row, not here.
struct SourceItem {
    static constexpr int kStreams = 16;

    std::string path;
    uint32_t duration = 0;
    int32_t startTime = 0;
    int32_t endTime = 0;
    std::string videoCodec;
    double frameRate = 0;
    int32_t videoBitrate = 0;
    int32_t width = 0;
    int32_t height = 0;
    std::string audioCodec;
    int32_t audioBitrate = 0;
    int32_t sampleRate = 0;
    int32_t channels = 0;
    std::string subtitleFile;
    std::string subtitleCodePage = "CP1252";
    std::string subtitleFont = "arial.ttf";
    int32_t subtitleCharset = -1;
    int32_t subtitleTextSize = 4;
    StreamInfo streams[kStreams] = {};
    int32_t audioChoice = -1;
    int32_t subtitleChoice = -1;
    int32_t decodePath = 0;

    // Records before the end marker.
    int StreamCount() const {
        int n = 0;
        while (n < kStreams && streams[n].kind != StreamInfo::kEnd) {
            ++n;
        }
        return n;
    }
    // True when the range is the whole file, so no trim options are needed.
    bool WholeFile() const { return static_cast<int64_t>(endTime) - startTime == duration; }
};
