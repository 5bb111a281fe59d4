/*
 * Runs ffprobe on a local file and turns its JSON into a MediaFacts. ProbeMedia leads: it runs the
 * command from FfprobeCommand and has ParseFfprobeJson fill the facts. When decoding is asked for,
 * it may start two more runs, one to measure bitrates from packets and one to look further for a
 * frame that decodes. The small readers at the top turn missing or ill-typed fields into 0 or
 * empty text, so the parser reads fields without checking that they exist. ReadPacketBitrates
 * needs facts that are already parsed, because it looks up rates by their stream indexes.
 */
#include "Identify.h"

#include <algorithm>
#include <cctype>
#include <charconv>
#include <cmath>
#include <cstdlib>
#include <map>
#include <nlohmann/json.hpp>

#include "platform/Process.h"

namespace {

using nlohmann::json;

// Holds for each ffprobe run by itself. ProbeMedia can start three of them, so one call may take
// about 90 seconds.
constexpr int kProbeTimeoutMs = 30000;
// Seconds of packets read for a bitrate the container does not state (Matroska, WebM).
constexpr int kBitrateSampleSeconds = 60;

// Takes the number a text begins with, so "48000 Hz" gives 48000. Text without a leading number,
// "inf", "nan" and values too large for a double all give 0, so callers cannot tell an unknown
// value from a real zero.
double Number(const std::string& text) {
    if (text.empty() || text == "N/A") {
        return 0;
    }
    char* end = nullptr;
    const double v = std::strtod(text.c_str(), &end);
    return end != text.c_str() && std::isfinite(v) ? v : 0;
}

// ffprobe writes some numbers bare and some as texts.
double Number(const json& v) {
    if (v.is_number()) {
        const double d = v.get<double>();
        return std::isfinite(d) ? d : 0;
    }
    return v.is_string() ? Number(v.get_ref<const std::string&>()) : 0;
}

// A whole number field; 0 when unknown or beyond an int (a file can claim anything).
int Integer(const json& v) {
    // The range is checked before the cast because converting a double that does not fit an int is
    // undefined. 3000000000 gives 0, and 29.97 is cut to 29.
    const double d = Number(v);
    return d > -2147483648.0 && d < 2147483648.0 ? static_cast<int>(d) : 0;
}

std::string Text(const json& v) {
    return v.is_string() ? v.get<std::string>() : std::string();
}

// "30000/1001", "64:45": both parts positive, else false.
bool Ratio(const std::string& text, double* num, double* den) {
    // Splits at the first '/' or ':'. "0/0" and "0:1" return false, but by then both outputs have
    // been written, so callers must not use them after a false.
    const auto sep = text.find_first_of("/:");
    if (sep == std::string::npos) {
        return false;
    }
    *num = Number(text.substr(0, sep));
    *den = Number(text.substr(sep + 1));
    return *num > 0 && *den > 0;
}

double Rational(const json& v) {
    const std::string text = Text(v);
    double num = 0, den = 0;
    // A bare JSON number comes out of Text as empty and so takes this way too: 25 and "25" both
    // give 25. "30000/1001" goes on to the division and gives about 29.97, and "0/0" gives 0
    // without dividing.
    if (text.find_first_of("/:") == std::string::npos) {
        return Number(v);
    }
    return Ratio(text, &num, &den) ? num / den : 0;
}

// The upper bound keeps the result inside an int, as 2e12 bits per second is 2000000000 kbit/s.
// 128400 gives 128. Rates under 500 round to 0, which the rest of the code reads as unknown.
int Kbits(double bitsPerSecond) {
    return bitsPerSecond > 0 && bitsPerSecond < 2e12
               ? static_cast<int>(std::lround(bitsPerSecond / 1000))
               : 0;
}

bool SameKey(std::string_view a, std::string_view b) {
    // The form of std::equal with both ends makes keys of different length unequal. The casts to
    // unsigned char are needed because tolower is undefined for negative char values, which bytes
    // above 0x7F can be.
    return std::equal(a.begin(), a.end(), b.begin(), b.end(), [](char x, char y) {
        return std::tolower(static_cast<unsigned char>(x)) ==
               std::tolower(static_cast<unsigned char>(y));
    });
}

const json& Field(const json& object, std::string_view key) {
    // The result is a reference, so the null for a missing key has to outlive the call. Since a
    // null is not an object, lookups can be nested: Field(Field(doc, "format"), "duration") gives
    // null when "format" is absent. Other results point into the document and last as long as it
    // does.
    static const json kNone;
    if (!object.is_object()) {
        return kNone;
    }
    const auto it = object.find(key);
    return it != object.end() ? *it : kNone;
}

// Tags keep the case the file gave them ("title", "TITLE").
std::string Tag(const json& stream, std::string_view key) {
    const json& tags = Field(stream, "tags");
    if (tags.is_object()) {
        // The first matching key decides, even if its value is not a string and so gives empty
        // text. The library keeps object keys sorted by default, so "TITLE" comes before "title"
        // when a file has both.
        for (const auto& [k, v] : tags.items()) {
            if (SameKey(k, key)) {
                return Text(v);
            }
        }
    }
    return {};
}

// Clockwise quarter turn from the display matrix's counterclockwise angle.
int Rotation(const json& stream) {
    const json& list = Field(stream, "side_data_list");
    if (!list.is_array()) {
        return 0;
    }
    for (const json& side : list) {
        const json& angle = Field(side, "rotation");
        if (!angle.is_null()) {
            const double ccw = Number(angle);
            // Rounds to the nearest quarter and brings it into 0 to 3. An angle of 90 gives -1,
            // then 3, then 270; an angle of -90 gives 1 and 90. The added 4 is needed because %
            // keeps the sign of a negative number.
            const long quarter = std::lround(-ccw / 90);
            return static_cast<int>(((quarter % 4) + 4) % 4) * 90;
        }
    }
    return 0;
}

// Tags of old files are often Latin-1: bytes that are not UTF-8 are read as Latin-1 letters, so
// that one bad tag cannot make the whole description unreadable.
std::string RepairUtf8(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    std::size_t i = 0;
    while (i < text.size()) {
        const auto c = static_cast<unsigned char>(text[i]);
        // The lead byte tells how long the sequence should be. 0 marks a byte that cannot start
        // one, such as a stray continuation byte.
        std::size_t length = c < 0x80         ? 1
                             : (c >> 5) == 6  ? 2
                             : (c >> 4) == 14 ? 3
                             : (c >> 3) == 30 ? 4
                                              : 0;
        // The length is tested against the end of the text first, so neither the loop below nor
        // the read of the second byte can run past it.
        bool valid = length > 0 && i + length <= text.size();
        for (std::size_t k = 1; valid && k < length; ++k) {
            valid = (static_cast<unsigned char>(text[i + k]) & 0xC0) == 0x80;
        }
        if (valid && length > 1) {
            // Overlong forms, surrogates and values beyond U+10FFFF are not UTF-8 either.
            const auto c1 = static_cast<unsigned char>(text[i + 1]);
            valid = !(c == 0xC0 || c == 0xC1) && !(c == 0xE0 && c1 < 0xA0) &&
                    !(c == 0xED && c1 >= 0xA0) && !(c == 0xF0 && c1 < 0x90) &&
                    !(c == 0xF4 && c1 >= 0x90) && c < 0xF5;
        }
        if (valid) {
            out.append(text.substr(i, length));
            i += length;
        } else {
            // Writes the byte as the two-byte form of the same code point: 0xE9 becomes 0xC3 0xA9.
            // ASCII never comes here, as it is valid with length 1. Only one byte is consumed, so
            // those after it are judged afresh and a good sequence behind a bad byte survives.
            out += static_cast<char>(0xC0 | (c >> 6));
            out += static_cast<char>(0x80 | (c & 0x3F));
            ++i;
        }
    }
    return out;
}

json ParseJson(std::string_view text) {
    // With exceptions turned off, broken JSON comes back as a discarded value. It is not an
    // object, so ParseFfprobeJson returns false and PacketBitrates finds no packets.
    return json::parse(RepairUtf8(text), nullptr, false);
}

// Bits per second of each stream from its packets' sizes over the span their times cover.
std::map<int, double> PacketBitrates(const json& doc) {
    struct Span {
        double bytes = 0, first = 0, last = 0;
        bool seen = false;
    };
    std::map<int, Span> spans;
    const json& packets = Field(doc, "packets");
    if (!packets.is_array()) {
        return {};
    }
    for (const json& p : packets) {
        const int index = Integer(Field(p, "stream_index"));
        const json& pts = Field(p, "pts_time");
        // A packet without a time cannot widen the span, so its bytes are left out as well.
        if (pts.is_null() || Text(pts) == "N/A") {
            continue;
        }
        const double at = Number(pts);
        const double end = at + std::max(0.0, Number(Field(p, "duration_time")));
        Span& s = spans[index];
        s.bytes += std::max(0.0, Number(Field(p, "size")));
        // Packets can arrive out of presentation order, as with B-frames, so the span is kept by
        // minimum and maximum and not by the first and last packet read.
        s.first = s.seen ? std::min(s.first, at) : at;
        s.last = s.seen ? std::max(s.last, end) : end;
        s.seen = true;
    }
    std::map<int, double> rates;
    for (const auto& [index, s] : spans) {
        // A span of a tenth of a second or less says too little about the rate and would also
        // allow a division by zero; such a stream gets no entry. 500000 bytes over 4 seconds give
        // 1000000 bits per second.
        if (s.last - s.first > 0.1) {
            rates[index] = s.bytes * 8 / (s.last - s.first);
        }
    }
    return rates;
}

}  // namespace

std::string FfmpegFileName(const std::string& path) {
    return !path.empty() && path[0] == '/' ? path : "./" + path;
}

std::vector<std::string> FfprobeCommand(const std::string& path, bool decode) {
    // Each field that ParseFfprobeJson reads has to be requested here. One left out shows no
    // error: it arrives as missing and is read as 0 or empty.
    std::string entries =
        "format=duration"
        ":stream=index,codec_type,codec_name,width,height,avg_frame_rate,r_frame_rate,"
        "sample_rate,channels,bit_rate,duration,sample_aspect_ratio,pix_fmt,field_order,time_base"
        ":stream_tags=language,title,BPS:stream_disposition=attached_pic"
        ":stream_side_data=rotation";
    std::vector<std::string> argv = {"ffprobe", "-v", "error", "-of", "json"};
    if (decode) {
        // The first packets are decoded: a header alone does not prove the file plays.
        entries += ":frame=media_type";
        // Reads from the start of the file and ends after five packets, so the check stays quick
        // on long files.
        argv.insert(argv.end(), {"-read_intervals", "%+#5"});
    }
    argv.insert(argv.end(), {"-show_entries", entries, "-i", FfmpegFileName(path)});
    return argv;
}

bool ParseFfprobeJson(std::string_view text, MediaFacts* facts) {
    *facts = MediaFacts{};
    const json doc = ParseJson(text);
    if (!doc.is_object()) {
        return false;
    }
    facts->duration = std::max(0.0, Number(Field(Field(doc, "format"), "duration")));
    if (const json& frames = Field(doc, "frames"); frames.is_array()) {
        for (const json& f : frames) {
            // Frames are listed only when the command was built with decode, so a count of 0 means
            // something only after such a run.
            facts->decodedFrames += Field(f, "media_type").is_string() ? 1 : 0;
        }
    }
    double longestStream = 0;
    const json& streams = Field(doc, "streams");
    for (std::size_t position = 0; streams.is_array() && position < streams.size(); ++position) {
        const json& s = streams[position];
        const std::string type = Text(Field(s, "codec_type"));
        const json& indexField = Field(s, "index");
        // The index names the stream in the whole file and is what packets are matched by later.
        // The place in the list stands in when the field is missing.
        const int id = indexField.is_null() ? static_cast<int>(position) : Integer(indexField);
        double bitrate = Number(Field(s, "bit_rate"));
        // The BPS tag, which some Matroska writers add, is used when the stream itself states no
        // bitrate.
        if (bitrate <= 0) {
            bitrate = Number(Tag(s, "BPS"));
        }
        longestStream = std::max(longestStream, Number(Field(s, "duration")));
        // Cover art is listed as a video stream with attached_pic set. It is passed over here, so
        // a music file with a picture does not count as having video. Of the remaining video
        // streams the first one describes the file.
        if (type == "video" && Number(Field(Field(s, "disposition"), "attached_pic")) == 0) {
            if (facts->hasVideo) {
                continue;
            }
            facts->hasVideo = true;
            facts->videoIndex = id;
            facts->videoCodec = Text(Field(s, "codec_name"));
            facts->width = Integer(Field(s, "width"));
            facts->height = Integer(Field(s, "height"));
            double num = 0, den = 0;
            // The limit keeps both casts within an int. "64:45" sets 64 and 45, while "0:1" leaves
            // the defaults of MediaFacts in place.
            if (Ratio(Text(Field(s, "sample_aspect_ratio")), &num, &den) && num < 1e6 &&
                den < 1e6) {
                facts->sarNum = static_cast<int>(num);
                facts->sarDen = static_cast<int>(den);
            }
            facts->rotation = Rotation(s);
            facts->pixelFormat = Text(Field(s, "pix_fmt"));
            facts->fieldOrder = Text(Field(s, "field_order"));
            if (facts->fieldOrder == "unknown") {
                facts->fieldOrder.clear();
            }
            if (facts->videoCodec == "dvvideo" && facts->fieldOrder.empty()) {
                facts->fieldOrder = "bb";  // DV states no order: its fields are bottom first
            }
            facts->frameRate = Rational(Field(s, "avg_frame_rate"));
            // An average of "0/0" reads as 0, and then r_frame_rate is used.
            if (facts->frameRate <= 0) {
                facts->frameRate = Rational(Field(s, "r_frame_rate"));
            }
            facts->videoBitrate = Kbits(bitrate);
            facts->videoTimeBase = Text(Field(s, "time_base"));
            facts->videoDuration = Number(Field(s, "duration"));
        } else if (type == "audio" || type == "subtitle") {
            const bool audio = type == "audio";
            // Each audio and subtitle stream is listed, but only the first audio stream fills the
            // codec, rate and bitrate fields below.
            facts->streams.push_back(
                MakeStreamInfo(audio ? StreamInfo::kAudio : StreamInfo::kSubtitle, id,
                               Tag(s, "language"), Tag(s, "title")));
            facts->audioStreams += audio ? 1 : 0;
            if (audio && !facts->hasAudio) {
                facts->hasAudio = true;
                facts->audioIndex = id;
                facts->audioCodec = Text(Field(s, "codec_name"));
                facts->sampleRate = Integer(Field(s, "sample_rate"));
                facts->channels = Integer(Field(s, "channels"));
                facts->audioBitrate = Kbits(bitrate);
            }
        }
    }
    // Falls back to the longest duration any stream states when the container gives none.
    if (facts->duration <= 0) {
        facts->duration = longestStream;
    }
    return facts->hasVideo || facts->hasAudio;
}

void ReadPacketBitrates(std::string_view text, MediaFacts* facts) {
    const std::map<int, double> rates = PacketBitrates(ParseJson(text));
    auto fill = [&](bool has, int index, int* kbits) {
        // A bitrate that is already known is kept. Unreadable text gives an empty map and changes
        // nothing.
        if (const auto it = rates.find(index); has && *kbits == 0 && it != rates.end()) {
            *kbits = Kbits(it->second);
        }
    };
    fill(facts->hasVideo, facts->videoIndex, &facts->videoBitrate);
    fill(facts->hasAudio, facts->audioIndex, &facts->audioBitrate);
}

ProbeOutcome ProbeMedia(const std::string& path, bool decode, const std::function<bool()>& stop,
                        MediaFacts* facts, std::string* error) {
    if (!IsRegularFile(path)) {
        *error = "not a readable file: " + path;
        return ProbeOutcome::Failed;
    }
    const ProgramResult r = RunProgram(FfprobeCommand(path, decode), kProbeTimeoutMs, stop);
    // Tested before ok(), so that a run the caller ended is reported as Stopped and not as a
    // failure with an error text.
    if (r.stopped) {
        return ProbeOutcome::Stopped;
    }
    if (!r.ok()) {
        *error = r.timedOut ? "ffprobe took too long" : r.err;
        return ProbeOutcome::Failed;
    }
    if (!ParseFfprobeJson(r.out, facts)) {
        *error = "no audio or video stream";
        return ProbeOutcome::Failed;
    }
    if (decode && ((facts->hasVideo && facts->videoBitrate == 0) ||
                   (facts->hasAudio && facts->audioBitrate == 0))) {
        // Containers such as Matroska state no bitrate: the packets of the first minute tell it.
        const ProgramResult packets =
            RunProgram({"ffprobe", "-v", "quiet", "-of", "json", "-show_entries",
                        "packet=stream_index,pts_time,duration_time,size", "-read_intervals",
                        "%+" + std::to_string(kBitrateSampleSeconds), "-i", FfmpegFileName(path)},
                       kProbeTimeoutMs, stop);
        if (packets.stopped) {
            return ProbeOutcome::Stopped;
        }
        // The measurement is optional: if this run fails, the bitrate stays 0 and the probe goes
        // on.
        if (packets.ok()) {
            ReadPacketBitrates(packets.out, facts);
        }
    }
    if (decode && facts->decodedFrames == 0) {
        // A stream cut in the middle of a group of pictures decodes from its next key frame on.
        const ProgramResult more = RunProgram(
            {"ffprobe", "-v", "quiet", "-of", "json", "-show_entries", "frame=media_type",
             "-read_intervals", "%+#250", "-i", FfmpegFileName(path)},
            kProbeTimeoutMs, stop);
        if (more.stopped) {
            return ProbeOutcome::Stopped;
        }
        // Only media_type was requested, so finding the key in the raw text is enough to show that
        // a frame came out within the 250 packets.
        if (!more.ok() || more.out.find("\"media_type\"") == std::string::npos) {
            *error = "nothing could be decoded";
            return ProbeOutcome::Failed;
        }
    }
    return ProbeOutcome::Ok;
}
