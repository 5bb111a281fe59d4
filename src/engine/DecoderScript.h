#pragma once

#include <string>

#include "engine/SourceItem.h"

// The script that makes the engine read a source through the system's media framework.
class DecoderScript {
public:
    // folder ends in '/'; the file name takes the last five characters of the order address.
    // An empty folder (no private folder to be had) gives no path, and every Write fails.
    DecoderScript(const std::string& folder, const std::string& buyNowAddress);

    const std::string& path() const { return path_; }
    // 1 when written; 0 when it cannot be, or when the source path holds a line break, which
    // the two-line script cannot carry.
    int Write(const std::string& sourcePath) const;
    void Remove() const;

    static std::string Text(const std::string& sourcePath);

private:
    std::string path_;
};

inline constexpr const char* kDecoderScriptFailed = "Failed to write decoder setting file.";

// DecodeEngine 0 "Auto", 1 "Build-in Decoder", 2 "Windows Direct Show".
bool UseDecoderScript(int decodeEngine, const SourceItem& item);
