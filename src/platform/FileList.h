#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

// The bytes a list of file names travels in between two processes: every name followed by one
// NUL, so a name may hold any other byte, newlines and bytes that are not UTF-8 included.
inline constexpr std::size_t kMaxFileListBytes = std::size_t{1} << 20;

// Nothing when a name holds a NUL or the whole would pass kMaxFileListBytes.
std::optional<std::string> EncodeFileList(const std::vector<std::string>& names);
// Nothing when the bytes are not such a list or pass kMaxFileListBytes.
std::optional<std::vector<std::string>> DecodeFileList(std::string_view bytes);
