#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "engine/EngineBlock.h"

// What an identification learnt about a source.
struct MediaFacts {
    bool hasVideo = false;
    bool hasAudio = false;
    std::string videoCodec;  // FFmpeg codec names
    std::string audioCodec;
    int videoBitrate = 0;  // kbit/s, 0 when unknown
    int audioBitrate = 0;
    double duration = 0;  // seconds
    int width = 0;        // the stored frame
    int height = 0;
    int sarNum = 1;  // the stored frame's pixel aspect
    int sarDen = 1;
    int rotation = 0;         // clockwise quarter turn a player applies: 0, 90, 180 or 270
    std::string pixelFormat;  // FFmpeg's name, "" when unknown
    std::string fieldOrder;   // FFmpeg's "progressive", "tt", "bb", "tb", "bt", "" unknown
    double frameRate = 0;
    std::string videoTimeBase;  // "1/25" as ffprobe gives it
    double videoDuration = 0;   // the video stream's own, 0 when the file states none
    int sampleRate = 0;
    int channels = 0;
    int audioStreams = 0;
    std::vector<StreamInfo> streams;  // audio and subtitle streams in file order
    int decodedFrames = 0;
    int videoIndex = -1;  // the file's stream numbers of the video and the first audio
    int audioIndex = -1;

    // The picture as a player shows it: turned, in stored pixels.
    int DisplayWidth() const { return rotation == 90 || rotation == 270 ? height : width; }
    int DisplayHeight() const { return rotation == 90 || rotation == 270 ? width : height; }
    bool Interlaced() const { return fieldOrder != "" && fieldOrder != "progressive"; }
};

// What the engine learnt of each input of a run, in input order.
struct InputFacts {
    std::vector<MediaFacts> pieces;
};

// A stream record for the block; language "und" when none is known, texts cut on a character
// boundary so that no half UTF-8 letter is left.
StreamInfo MakeStreamInfo(int32_t kind, int32_t id, std::string_view language,
                          std::string_view title);

// The longest start of text that fits in max bytes without splitting a UTF-8 sequence.
std::string_view CutUtf8(std::string_view text, std::size_t max);

// Writes the facts into the block's description fields (not the status); the size is the one a
// player shows.
void FillBlock(const MediaFacts& facts, EngineBlock& block);
