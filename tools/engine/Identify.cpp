#include "Identify.h"

#include <strings.h>
#include <sys/stat.h>

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdlib>
#include <map>

#include "platform/Process.h"

namespace {

constexpr int kProbeTimeoutMs = 30000;

// ffprobe's flat values: numbers bare, texts quoted with backslash escapes.
std::string Unquote(std::string_view v) {
    if (v.size() < 2 || v.front() != '"' || v.back() != '"') {
        return std::string(v);
    }
    v = v.substr(1, v.size() - 2);
    std::string out;
    for (std::size_t i = 0; i < v.size(); ++i) {
        if (v[i] == '\\' && i + 1 < v.size()) {
            ++i;
            out += v[i] == 'n' ? '\n' : v[i] == 'r' ? '\r' : v[i];
        } else {
            out += v[i];
        }
    }
    return out;
}

double Number(const std::string& text) {
    if (text.empty() || text == "N/A") {
        return 0;
    }
    char* end = nullptr;
    const double v = std::strtod(text.c_str(), &end);
    return end != text.c_str() && std::isfinite(v) ? v : 0;
}

// A whole number field; 0 when unknown or beyond an int (a file can claim anything).
int Integer(const std::string& text) {
    const double v = Number(text);
    return v > -2147483648.0 && v < 2147483648.0 ? static_cast<int>(v) : 0;
}

double Rational(const std::string& text) {
    const auto slash = text.find('/');
    if (slash == std::string::npos) {
        return Number(text);
    }
    const double den = Number(text.substr(slash + 1));
    return den > 0 ? Number(text.substr(0, slash)) / den : 0;
}

int Kbits(double bitsPerSecond) {
    return bitsPerSecond > 0 && bitsPerSecond < 2e12
               ? static_cast<int>(std::lround(bitsPerSecond / 1000))
               : 0;
}

bool SameKey(std::string_view a, std::string_view b) {
    return a.size() == b.size() && ::strncasecmp(a.data(), b.data(), a.size()) == 0;
}

struct FlatStream {
    std::map<std::string, std::string> fields;  // "codec_type", "tags.language", ...
    std::string Get(std::string_view key) const {
        for (const auto& [k, v] : fields) {
            if (SameKey(k, key)) {
                return v;
            }
        }
        return {};
    }
};

}  // namespace

std::string FfmpegFileName(const std::string& path) {
    return !path.empty() && path[0] == '/' ? path : "./" + path;
}

bool IsRegularFile(const std::string& path) {
    struct stat st {};
    return ::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

std::vector<std::string> FfprobeCommand(const std::string& path, bool decode) {
    std::string entries =
        "format=duration"
        ":stream=index,codec_type,codec_name,width,height,avg_frame_rate,r_frame_rate,"
        "sample_rate,channels,bit_rate,duration"
        ":stream_tags=language,title,BPS:stream_disposition=attached_pic";
    std::vector<std::string> argv = {"ffprobe", "-v", "error", "-of", "flat"};
    if (decode) {
        // The first packets are decoded: a header alone does not prove the file plays.
        entries += ":frame=media_type";
        argv.insert(argv.end(), {"-read_intervals", "%+#5"});
    }
    argv.insert(argv.end(), {"-show_entries", entries, "-i", FfmpegFileName(path)});
    return argv;
}

bool ParseFfprobeFlat(std::string_view text, MediaFacts* facts) {
    *facts = MediaFacts{};
    std::map<int, FlatStream> streams;
    std::size_t pos = 0;
    while (pos < text.size()) {
        std::size_t end = text.find('\n', pos);
        if (end == std::string_view::npos) {
            end = text.size();
        }
        const std::string_view line = text.substr(pos, end - pos);
        pos = end + 1;
        const std::size_t eq = line.find('=');
        if (eq == std::string_view::npos) {
            continue;
        }
        const std::string_view key = line.substr(0, eq);
        const std::string value = Unquote(line.substr(eq + 1));
        constexpr std::string_view kStream = "streams.stream.";
        if (key.starts_with(kStream)) {
            std::string_view rest = key.substr(kStream.size());
            int index = -1;
            const auto [p, ec] = std::from_chars(rest.data(), rest.data() + rest.size(), index);
            if (ec != std::errc() || p == rest.data() + rest.size() || *p != '.' || index < 0) {
                continue;
            }
            rest = rest.substr(static_cast<std::size_t>(p - rest.data()) + 1);
            streams[index].fields[std::string(rest)] = value;
        } else if (key == "format.duration") {
            facts->duration = Number(value);
        } else if (key.starts_with("frames.frame.") && key.ends_with(".media_type")) {
            ++facts->decodedFrames;
        }
    }
    double longestStream = 0;
    for (const auto& [index, s] : streams) {
        const std::string type = s.Get("codec_type");
        const std::string indexText = s.Get("index");
        const int id = indexText.empty() ? index : Integer(indexText);
        double bitrate = Number(s.Get("bit_rate"));
        if (bitrate <= 0) {
            bitrate = Number(s.Get("tags.BPS"));
        }
        longestStream = std::max(longestStream, Number(s.Get("duration")));
        if (type == "video" && Number(s.Get("disposition.attached_pic")) == 0) {
            if (facts->hasVideo) {
                continue;
            }
            facts->hasVideo = true;
            facts->videoCodec = s.Get("codec_name");
            facts->width = Integer(s.Get("width"));
            facts->height = Integer(s.Get("height"));
            facts->frameRate = Rational(s.Get("avg_frame_rate"));
            if (facts->frameRate <= 0) {
                facts->frameRate = Rational(s.Get("r_frame_rate"));
            }
            facts->videoBitrate = Kbits(bitrate);
        } else if (type == "audio" || type == "subtitle") {
            const bool audio = type == "audio";
            facts->streams.push_back(
                MakeStreamInfo(audio ? StreamInfo::kAudio : StreamInfo::kSubtitle, id,
                               s.Get("tags.language"), s.Get("tags.title")));
            if (audio && !facts->hasAudio) {
                facts->hasAudio = true;
                facts->audioCodec = s.Get("codec_name");
                facts->sampleRate = Integer(s.Get("sample_rate"));
                facts->channels = Integer(s.Get("channels"));
                facts->audioBitrate = Kbits(bitrate);
            }
        }
    }
    if (facts->duration <= 0) {
        facts->duration = longestStream;
    }
    return facts->hasVideo || facts->hasAudio;
}

ProbeOutcome ProbeMedia(const std::string& path, bool decode, const std::function<bool()>& stop,
                        MediaFacts* facts, std::string* error) {
    if (!IsRegularFile(path)) {
        *error = "not a readable file: " + path;
        return ProbeOutcome::Failed;
    }
    const ProgramResult r = RunProgram(FfprobeCommand(path, decode), kProbeTimeoutMs, stop);
    if (r.stopped) {
        return ProbeOutcome::Stopped;
    }
    if (!r.ok()) {
        *error = r.timedOut ? "ffprobe took too long" : r.err;
        return ProbeOutcome::Failed;
    }
    if (!ParseFfprobeFlat(r.out, facts)) {
        *error = "no audio or video stream";
        return ProbeOutcome::Failed;
    }
    if (decode && facts->decodedFrames == 0) {
        // A stream cut in the middle of a group of pictures decodes from its next key frame on.
        const ProgramResult more = RunProgram(
            {"ffprobe", "-v", "quiet", "-of", "flat", "-show_entries", "frame=media_type",
             "-read_intervals", "%+#250", "-i", FfmpegFileName(path)},
            kProbeTimeoutMs, stop);
        if (more.stopped) {
            return ProbeOutcome::Stopped;
        }
        if (!more.ok() || more.out.find("media_type=") == std::string::npos) {
            *error = "nothing could be decoded";
            return ProbeOutcome::Failed;
        }
    }
    return ProbeOutcome::Ok;
}
