#pragma once

#include "platform/FileOperations.h"  // IsRegularFile

#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "MediaFacts.h"

// A local file's name as FFmpeg must be given it: relative names get "./" so that neither a
// leading '-' nor a ':' can turn them into an option or a protocol.
std::string FfmpegFileName(const std::string& path);

// IsRegularFile: the only kind an identification opens (a pipe or device would block).

// One ffprobe run for the file's description; with decode it also decodes the first packets.
std::vector<std::string> FfprobeCommand(const std::string& path, bool decode);

// Reads ffprobe's JSON output. False when it names no audio or video stream (or is no JSON).
bool ParseFfprobeJson(std::string_view text, MediaFacts* facts);

// Fills a video or first audio bitrate still unknown from ffprobe's JSON list of packets
// (stream_index, pts_time, duration_time, size).
void ReadPacketBitrates(std::string_view text, MediaFacts* facts);

enum class ProbeOutcome { Ok, Failed, Stopped };

// Describes the file and checks that it decodes.
ProbeOutcome ProbeMedia(const std::string& path, bool decode, const std::function<bool()>& stop,
                        MediaFacts* facts, std::string* error);
