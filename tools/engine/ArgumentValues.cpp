/*
 * Reads option values such as numbers, times, frame rates and aspects from text, and writes them
 * in the forms FFmpeg takes. ParseWhole does the number reading; ParseNumber and ParseInt wrap it,
 * and the time, rate and aspect readers build on those two. A reader gives nullopt for text it
 * cannot use as a whole, so callers must test the result. The conversions ignore the locale: the
 * decimal sign is a point.
 */
#include "ArgumentValues.h"

#include <charconv>
#include <cmath>

// Changes ASCII letters alone; the bytes of UTF-8 characters pass through unaltered.
std::string Lower(std::string_view s) {
    std::string out(s);
    for (char& c : out) {
        if (c >= 'A' && c <= 'Z') {
            c = static_cast<char>(c - 'A' + 'a');
        }
    }
    return out;
}

std::vector<std::string> Split(std::string_view s, char separator) {
    std::vector<std::string> parts;
    std::size_t begin = 0;
    while (true) {
        const std::size_t end = s.find(separator, begin);
        // Empty parts are kept, so n separators give n + 1 parts and empty text gives one empty
        // part. ParseTime needs this to refuse "1:".
        parts.emplace_back(s.substr(begin, end == std::string_view::npos ? end : end - begin));
        if (end == std::string_view::npos) {
            return parts;
        }
        begin = end + 1;
    }
}

std::string Join(const std::vector<std::string>& parts, std::string_view separator) {
    std::string out;
    for (const std::string& p : parts) {
        if (!out.empty()) {
            out += separator;
        }
        out += p;
    }
    return out;
}

namespace {

// The whole text as one number of type T, a leading '+' allowed.
template <typename T>
std::optional<T> ParseWhole(std::string_view s) {
    // from_chars does not accept a plus sign itself.
    if (!s.empty() && s.front() == '+') {
        s.remove_prefix(1);
    }
    T v = 0;
    const auto [end, ec] = std::from_chars(s.data(), s.data() + s.size(), v);
    // The end test refuses trailing text such as "12x", and ec covers a value out of range for T.
    if (s.empty() || ec != std::errc() || end != s.data() + s.size()) {
        return std::nullopt;
    }
    return v;
}

}  // namespace

std::optional<double> ParseNumber(std::string_view s) {
    const std::optional<double> v = ParseWhole<double>(s);
    // from_chars also reads "inf" and "nan", which would upset later comparisons and arithmetic.
    return v && std::isfinite(*v) ? v : std::nullopt;
}

std::optional<long> ParseInt(std::string_view s) {
    return ParseWhole<long>(s);
}

std::string FormatNumber(double v) {
    char buffer[64];
    // The shortest form of a double fits well within 64 characters. to_chars writes no terminating
    // zero, so the end comes from result.ptr.
    const auto result = std::to_chars(buffer, buffer + sizeof buffer, v);
    return std::string(buffer, result.ptr);
}

std::optional<double> ParseTime(std::string_view s) {
    const std::vector<std::string> parts = Split(s, ':');
    if (parts.size() > 3) {
        return std::nullopt;
    }
    double total = 0;
    for (std::size_t i = 0; i < parts.size(); ++i) {
        const bool last = i + 1 == parts.size();
        const std::optional<double> v = last ? ParseNumber(parts[i]) : std::nullopt;
        const std::optional<long> n = last ? std::nullopt : ParseInt(parts[i]);
        // Parts before the last must be whole numbers, and none may be negative. They may exceed
        // 59: "90:00" is 5400 seconds.
        if ((last && (!v || *v < 0)) || (!last && (!n || *n < 0))) {
            return std::nullopt;
        }
        // Each step lifts the sum by one unit: "1:02:03.5" goes 1, 62, 3723.5.
        total = total * 60 + (last ? *v : static_cast<double>(*n));
    }
    return total;
}

std::optional<std::string> ParseFrameRate(std::string_view s) {
    const std::size_t slash = s.find('/');
    if (slash != std::string_view::npos) {
        const std::optional<long> num = ParseInt(s.substr(0, slash));
        const std::optional<long> den = ParseInt(s.substr(slash + 1));
        if (!num || !den || *num <= 0 || *den <= 0) {
            return std::nullopt;
        }
        return std::to_string(*num) + "/" + std::to_string(*den);
    }
    const std::optional<double> v = ParseNumber(s);
    if (!v || *v <= 0 || *v > 1000) {
        return std::nullopt;
    }
    for (int n : {24, 30, 48, 60, 120, 240}) {
        // The tolerance takes in rounded decimals but not the whole rates: 23.976 becomes
        // "24000/1001", while 24 lies 0.024 away and stays "24".
        if (std::fabs(*v - n * 1000.0 / 1001.0) < 0.001) {
            return std::to_string(n * 1000) + "/1001";
        }
    }
    if (std::fabs(*v - std::round(*v)) < 1e-6) {
        return std::to_string(std::lround(*v));
    }
    return FormatNumber(*v);
}

std::optional<std::string> ParseAspect(std::string_view s) {
    const std::size_t slash = s.find('/');
    if (slash != std::string_view::npos) {
        const std::optional<double> num = ParseNumber(s.substr(0, slash));
        const std::optional<double> den = ParseNumber(s.substr(slash + 1));
        if (!num || !den || *num <= 0 || *den <= 0) {
            return std::nullopt;
        }
        // Either side may have a fraction: "2.35/1" becomes "2.35:1".
        return FormatNumber(*num) + ":" + FormatNumber(*den);
    }
    const std::optional<double> v = ParseNumber(s);
    if (!v || *v <= 0) {
        return std::nullopt;
    }
    return FormatNumber(*v);
}

std::string Kbit(long kbit) {
    return std::to_string(kbit) + "k";
}

std::string VideoBitrate(long value) {
    // The limit itself still counts as kilobits: 16000 gives "16000k", 16001 gives "16001".
    return value > 16000 ? std::to_string(value) : Kbit(value);
}
