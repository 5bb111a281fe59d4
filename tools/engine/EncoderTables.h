#pragma once

#include <optional>
#include <string>
#include <string_view>

// MEncoder's codec and muxer names in FFmpeg's terms.

std::optional<std::string> VideoEncoder(std::string_view name);
std::optional<std::string> AudioEncoder(std::string_view name);

// FFmpeg muxer names for -lavfopts format= and for output extensions.
std::optional<std::string> LavfMuxer(std::string_view name);
// The muxer an output file's extension names.
std::optional<std::string> MuxerForFile(const std::string& path);

bool AudioOnlyMuxer(const std::string& m);
bool VideoOnlyMuxer(const std::string& m);
