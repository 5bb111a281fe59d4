#pragma once

#include <optional>
#include <string>
#include <string_view>

// Reads FFmpeg's -progress output as it arrives, in pieces of any size.
class ProgressReader {
public:
    // Feeds bytes; true when they completed a line that moved the output time or ended. A line
    // longer than 4096 bytes is dropped.
    bool Feed(std::string_view bytes);
    // Seconds of output written so far, never negative.
    double outSeconds() const { return outSeconds_; }
    // FFmpeg said progress=end.
    bool ended() const { return ended_; }

private:
    void Line(std::string_view line, bool* changed);

    std::string partial_;
    bool overlong_ = false;  // the line in partial_ passed the limit: it is skipped to its end
    double outSeconds_ = 0;
    bool ended_ = false;
};
