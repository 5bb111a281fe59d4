#include "PathUtils.h"

#include <cmath>
#include <cstdio>

#include "IniFile.h"

std::string GetWindowsFolder() {
    std::string folder = GetAppFolder();
    folder.pop_back();
    return folder;
}

std::string GetSystemFolder() {
    return GetAppFolder() + "system";
}

std::string FormatByteSize(uint64_t bytes) {
    const double low = static_cast<double>(bytes & 0xFFFFFFFFu);
    const double high = static_cast<double>(bytes >> 32);
    const double megabytes = low / 1048576.0 + high * 4096.0;
    char text[64];
    if (megabytes < 1024) {
        std::snprintf(text, sizeof text, "%.2f MB", megabytes);
    } else {
        std::snprintf(text, sizeof text, "%.2f GB", megabytes / 1024.0);
    }
    return text;
}

namespace {

struct Hms {
    long long h, m, s;
};

Hms SplitSeconds(double seconds) {
    // Out-of-range and NaN inputs would make the conversion undefined.
    long long s = 0;
    if (std::isfinite(seconds) && std::fabs(seconds) < 9.0e15) {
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
    const std::size_t last = hhmmss.size() >= 2 ? hhmmss.size() - 2 : 0;
    const long long total =
        static_cast<long long>(field(0, 2)) * 3600 + field(2, 2) * 60LL + field(last, 2);
    return static_cast<int>(total);
}

std::string PartialOutputName(const std::string& path, int pid) {
    const std::size_t slash = path.rfind('/');
    const std::string folder = slash == std::string::npos ? "./" : path.substr(0, slash + 1);
    const std::string name = slash == std::string::npos ? path : path.substr(slash + 1);
    const std::size_t dot = name.rfind('.');
    const std::string ext = dot == std::string::npos || dot == 0 ? "" : name.substr(dot);
    const std::string tail = ".part-" + std::to_string(pid) + ext;
    // The added dot and tail must not push a name that fits past what a folder entry holds.
    constexpr std::size_t kNameMax = 255;
    std::string base = name;
    if (1 + base.size() + tail.size() > kNameMax) {
        base.resize(kNameMax > tail.size() + 1 ? kNameMax - tail.size() - 1 : 0);
    }
    return folder + "." + base + tail;
}

std::string NumberedOutputName(const std::string& stemPath, int n, const std::string& extension) {
    return stemPath + "_" + std::to_string(n) + extension;
}

std::string NextFreeOutputName(const std::string& path) {
    const std::size_t slash = path.rfind('/');
    const std::size_t nameStart = slash == std::string::npos ? 0 : slash + 1;
    std::size_t dot = path.rfind('.');
    if (dot == std::string::npos || dot <= nameStart) {
        dot = path.size();
    }
    std::string stem = path.substr(0, dot);
    const std::string extension = path.substr(dot);
    int n = 0;
    const std::size_t underscore = stem.rfind('_');
    if (underscore != std::string::npos && underscore > nameStart && underscore + 1 < stem.size() &&
        underscore + 10 > stem.size() &&
        stem.find_first_not_of("0123456789", underscore + 1) == std::string::npos &&
        stem[underscore + 1] != '0') {
        n = std::stoi(stem.substr(underscore + 1));
        stem.resize(underscore);
    }
    std::string candidate;
    do {
        candidate = NumberedOutputName(stem, ++n, extension);
    } while (NameTaken(candidate));
    return candidate;
}

std::string GetFolderOfPath(std::string_view path) {
    const auto slash = path.rfind('/');
    return slash == std::string_view::npos ? std::string() : std::string(path.substr(0, slash + 1));
}

bool HoldsControlCharacter(std::string_view text) {
    for (const char ch : text) {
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

int IsWindowsMajor5() {
    return GetWindowsMajorVersion() == 5 ? 1 : 0;
}
int IsWindowsMajor6() {
    return GetWindowsMajorVersion() == 6 ? 1 : 0;
}
