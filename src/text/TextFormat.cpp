/*
 * Turns sizes and durations into the short texts shown to the user, reads the compact duration
 * back, and offers two small text helpers for control characters and backslashes. Both duration
 * formats share one split into hours, minutes and seconds, so they agree on rounding and on
 * unusable input.
 */
#include "TextFormat.h"

#include <cmath>
#include <cstdio>

#include "platform/IniFile.h"
#include "platform/PathUtils.h"

std::string FormatByteSize(uint64_t bytes) {
    const double low = static_cast<double>(bytes & 0xFFFFFFFFu);
    const double high = static_cast<double>(bytes >> 32);
    // The upper 32 bits count units of 4096 megabytes. For 5 GiB, high is 1 and low is 1 GiB, so
    // 4096 + 1024 = 5120 megabytes, shown as "5.00 GB".
    const double megabytes = low / 1048576.0 + high * 4096.0;
    char text[64];
    if (megabytes < 1024) {
        std::snprintf(text, sizeof text, "%.2f MB", megabytes);
    } else {
        std::snprintf(text, sizeof text, "%.2f GB", megabytes / 1024.0);
    }
    return text;
}

std::string FormatFileSize(const std::string& path) {
    uint64_t size = 0;
    if (!GetFileSize64(path, &size)) {
        size = 0;
    }
    return FormatByteSize(size);
}

namespace {

struct Hms {
    long long h, m, s;
};

Hms SplitSeconds(double seconds) {
    // Out-of-range and NaN inputs would make the conversion undefined.
    long long s = 0;
    if (std::isfinite(seconds) && std::fabs(seconds) < 9.0e15) {
        // The fraction is cut off, not rounded: 3725.9 becomes 3725, which splits into 1, 2 and 5.
        // Rejected input stays 0.
        s = static_cast<long long>(seconds);
    }
    return {s / 3600, (s % 3600) / 60, s % 60};
}

}  // namespace

std::string FormatDuration(double seconds) {
    const Hms t = SplitSeconds(seconds);
    char text[80];
    std::snprintf(text, sizeof text, "%02lld:%02lld:%02lld", t.h, t.m, t.s);
    return text;
}

std::string FormatDurationCompact(double seconds) {
    const Hms t = SplitSeconds(seconds);
    char text[80];
    std::snprintf(text, sizeof text, "%02lld%02lld%02lld", t.h, t.m, t.s);
    return text;
}

int ParseDurationCompact(std::string_view hhmmss) {
    auto field = [&](std::size_t pos, std::size_t len) -> int {
        if (pos >= hhmmss.size()) {
            return 0;
        }
        return LeadingInt(hhmmss.substr(pos, len));
    };
    // Seconds are read from the last two characters: "013045" gives 3600 + 1800 + 45 = 5445.
    const std::size_t last = hhmmss.size() >= 2 ? hhmmss.size() - 2 : 0;
    const long long total =
        static_cast<long long>(field(0, 2)) * 3600 + field(2, 2) * 60LL + field(last, 2);
    return static_cast<int>(total);
}

bool HoldsControlCharacter(std::string_view text) {
    for (const char ch : text) {
        // Without the cast, bytes of UTF-8 letters could be negative and count as below 0x20.
        const auto c = static_cast<unsigned char>(ch);
        if (c < 0x20 || c == 0x7F) {
            return true;
        }
    }
    return false;
}

std::string DoubleBackslashes(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    for (char c : text) {
        out += c;
        if (c == '\\') {
            out += '\\';
        }
    }
    return out;
}
