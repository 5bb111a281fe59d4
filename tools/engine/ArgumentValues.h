#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

// Small text and number readers for the engine's MEncoder-style arguments.

std::string Lower(std::string_view s);
std::vector<std::string> Split(std::string_view s, char separator);
std::string Join(const std::vector<std::string>& parts, std::string_view separator);
// Whole-text numbers; a leading '+' is allowed, nothing after the digits.
std::optional<double> ParseNumber(std::string_view s);
std::optional<long> ParseInt(std::string_view s);

// Shortest text that reads back as the same double: "3", "12.5".
std::string FormatNumber(double v);

// MEncoder times: seconds, or [[hh:]mm:]ss with a fraction on the seconds.
std::optional<double> ParseTime(std::string_view s);

// MEncoder gives frame rates as decimals ("23.976025"); MPEG-1/2 encoders only take the exact
// NTSC fractions, so near ones become n*1000/1001.
std::optional<std::string> ParseFrameRate(std::string_view s);

// "4/3", "16/9", "1.7777" -> FFmpeg's -aspect / setdar form.
std::optional<std::string> ParseAspect(std::string_view s);

// Kilobits as FFmpeg's suffix form.
std::string Kbit(long kbit);

// MEncoder reads video bitrates above 16000 as bit/s, below as kbit/s.
std::string VideoBitrate(long value);
