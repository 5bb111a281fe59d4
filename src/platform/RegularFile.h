#pragma once

#include <cstddef>
#include <string>

// The most a file that a user or another program can replace (profile database, settings,
// identity, subtitles) may hold before it is refused rather than read.
inline constexpr std::size_t kReadLimitBytes = 16u * 1024 * 1024;

// Empty when path is a regular file of at most limit bytes; else why not, naming the file.
// Never opens the path, so a named pipe or a device cannot hang or flood the caller.
std::string RegularFileRefusal(const std::string& path, std::size_t limit = kReadLimitBytes);

// The whole of a regular file of at most limit bytes; false with RegularFileRefusal's reason
// (or the read error) in *why. A pipe or device put in its place meanwhile is not waited on.
bool ReadRegularFile(const std::string& path, std::string* bytes, std::string* why,
                     std::size_t limit = kReadLimitBytes);
