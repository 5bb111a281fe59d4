/*
 * Finds where a stream copy trimmed at a given second would really begin. CopyStartBefore asks
 * ffprobe for the file's start time, then for the packets from the key frame before the mark, and
 * ParseCopyStart picks the first key packet from that output. Marks and results count from the
 * start of the file, while ffprobe works with the stream's own times, so the start time is added
 * on the way in and taken off on the way out.
 */
#include "KeyframeProbe.h"

#include <cstdlib>
#include <string>

#include "ArgumentValues.h"
#include "Identify.h"
#include "platform/Process.h"

namespace {

constexpr int kTimeoutMs = 30000;

std::optional<double> Value(std::string_view line) {
    const std::size_t eq = line.find('=');
    std::string v(line.substr(eq + 1));
    // The flat format puts texts in quotes, which would keep the number from being parsed.
    if (v.size() >= 2 && v.front() == '"' && v.back() == '"') {
        v = v.substr(1, v.size() - 2);
    }
    return ParseNumber(v);
}

}  // namespace

std::optional<double> ParseCopyStart(std::string_view flat) {
    double start = 0;
    std::optional<double> key;
    std::string keyIndex;
    std::string pts;
    // packets.packet.N.pts_time comes before packets.packet.N.flags.
    std::size_t pos = 0;
    while (pos < flat.size()) {
        std::size_t end = flat.find('\n', pos);
        if (end == std::string_view::npos) {
            end = flat.size();
        }
        const std::string_view line = flat.substr(pos, end - pos);
        pos = end + 1;
        if (line.find('=') == std::string_view::npos) {
            continue;
        }
        if (line.starts_with("format.start_time=")) {
            // Once a key packet with a readable time is found, later packets are ignored. The 15
            // below is the length of this prefix.
            start = Value(line).value_or(0);
        } else if (!key && line.starts_with("packets.packet.")) {
            const std::string_view rest = line.substr(15);
            const std::size_t dot = rest.find('.');
            if (dot == std::string_view::npos) {
                continue;
            }
            const std::string index(rest.substr(0, dot));
            const std::string_view field = rest.substr(dot + 1);
            if (field.starts_with("pts_time=")) {
                // The time is kept with its packet number, so that a key flag on a packet without
                // a time is not paired with the time of an earlier one.
                keyIndex = index;
                pts = std::string(field.substr(9));
            } else if (field.starts_with("flags=") && index == keyIndex &&
                       field.find('K') != std::string_view::npos) {
                key = Value(std::string("x=") + pts);
            }
        }
    }
    if (!key) {
        return std::nullopt;
    }
    // The start time is taken off after the loop because its line may follow the packets. A key
    // frame at 11.4 in a file starting at 1.4 gives 10.
    return *key - start;
}

std::optional<double> CopyStartBefore(const std::string& path, double seconds,
                                      const std::function<bool()>& stop) {
    // The interval is given in the stream's own clock, which starts where the file does.
    const ProgramResult first =
        RunProgram({"ffprobe", "-v", "error", "-of", "default=nw=1:nk=1", "-show_entries",
                    "format=start_time", "-i", FfmpegFileName(path)},
                   kTimeoutMs, stop);
    std::string text = first.out;
    while (!text.empty() && (text.back() == '\n' || text.back() == '\r')) {
        text.pop_back();
    }
    // If the start time cannot be read, the file is taken to begin at 0.
    const double start = first.ok() ? ParseNumber(text).value_or(0) : 0;
    // ffprobe seeks back to a key frame at or before the given time and reads one second from
    // there. For a mark at 10 in a file starting at 1.4 the interval is "11.4%+1".
    const ProgramResult r =
        RunProgram({"ffprobe", "-v", "error", "-of", "flat", "-select_streams", "v:0",
                    "-show_entries", "packet=pts_time,flags:format=start_time", "-read_intervals",
                    FormatNumber(start + seconds) + "%+1", "-i", FfmpegFileName(path)},
                   kTimeoutMs, stop);
    if (!r.ok()) {
        return std::nullopt;
    }
    return ParseCopyStart(r.out);
}
