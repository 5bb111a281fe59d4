#pragma once

#include <functional>
#include <optional>
#include <string>
#include <string_view>

// Where a stream copy that seeks to a moment starts: the time of the video key frame at or
// before it, in the same clock as the moment (the file's start taken off).
std::optional<double> CopyStartBefore(const std::string& path, double seconds,
                                      const std::function<bool()>& stop);

// Reads ffprobe's flat answer to that question; nullopt when it names no key frame.
std::optional<double> ParseCopyStart(std::string_view flat);
