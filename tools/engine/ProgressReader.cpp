#include "ProgressReader.h"

#include <charconv>

namespace {

// FFmpeg's progress lines are short; a longer one is not FFmpeg's.
constexpr std::size_t kMaxLine = 4096;

}  // namespace

bool ProgressReader::Feed(std::string_view bytes) {
    bool changed = false;
    while (!bytes.empty()) {
        const std::size_t nl = bytes.find('\n');
        const std::string_view piece = bytes.substr(0, nl);
        // Dropped whole, however the pipe cut it: a kept head could read as another value.
        overlong_ = overlong_ || partial_.size() + piece.size() > kMaxLine;
        if (!overlong_) {
            partial_.append(piece);
        }
        if (nl == std::string_view::npos) {
            break;
        }
        if (!overlong_) {
            Line(partial_, &changed);
        }
        partial_.clear();
        overlong_ = false;
        bytes.remove_prefix(nl + 1);
    }
    return changed;
}

void ProgressReader::Line(std::string_view line, bool* changed) {
    if (!line.empty() && line.back() == '\r') {
        line.remove_suffix(1);
    }
    const std::size_t eq = line.find('=');
    if (eq == std::string_view::npos) {
        return;
    }
    const std::string_view key = line.substr(0, eq), value = line.substr(eq + 1);
    if (key == "progress") {
        if (value == "end" && !ended_) {
            ended_ = true;
            *changed = true;
        }
        return;
    }
    // out_time_ms carries microseconds too (an old FFmpeg slip kept for compatibility).
    if (key != "out_time_us" && key != "out_time_ms") {
        return;
    }
    long long us = 0;
    const auto [p, ec] = std::from_chars(value.data(), value.data() + value.size(), us);
    if (ec != std::errc() || p != value.data() + value.size()) {
        return;  // N/A before the first packet
    }
    const double seconds = us > 0 ? static_cast<double>(us) / 1e6 : 0;
    if (seconds > outSeconds_) {
        outSeconds_ = seconds;
        *changed = true;
    }
}
