#pragma once

#include <cstdint>
#include <string>
#include <string_view>

// Texts the window, the batch and the tools show or write: sizes, durations, escapes.

// The size text for a byte count: "%.2f MB" below 1024 megabytes, else "%.2f GB".
std::string FormatByteSize(uint64_t bytes);
// The size text of a file; that of 0 bytes when it cannot be asked about.
std::string FormatFileSize(const std::string& path);

// "hh:mm:ss", and "hhmmss" for the masked time edits; hours grow past two digits.
std::string FormatDuration(double seconds);
std::string FormatDurationCompact(double seconds);
int ParseDurationCompact(std::string_view hhmmss);

// True for a text with a byte below 0x20 or DEL (a line break, a tab, ...), which settings
// files, disc descriptions and folder names of other systems cannot keep.
bool HoldsControlCharacter(std::string_view text);
std::string DoubleBackslashes(std::string_view text);
