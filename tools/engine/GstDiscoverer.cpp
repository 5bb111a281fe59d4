/*
 * Turns the text report of gst-discoverer-1.0 into MediaFacts with FFmpeg codec names and
 * three-letter language codes. The parser goes over the report once, line by line, and uses
 * indentation to decide which stream a property belongs to, collecting the streams in a list. A
 * second pass over that list fills the facts: the first video and first audio stream supply the
 * main figures, while each audio and subtitle stream also gets an entry of its own. The small
 * number readers give 0 for text they cannot read, so a missing or odd value ends up as "unknown"
 * and does not stop the parse.
 */
#include "GstDiscoverer.h"

#include <cctype>
#include <cmath>
#include <cstdlib>
#include <utility>

namespace {

// The result is a view into the caller's text and lives no longer than that text. A carriage
// return is cut at the end only, for reports with CRLF line ends.
std::string_view Trim(std::string_view s) {
    while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) {
        s.remove_prefix(1);
    }
    while (!s.empty() && (s.back() == ' ' || s.back() == '\t' || s.back() == '\r')) {
        s.remove_suffix(1);
    }
    return s;
}

// Counts spaces only, so a line that starts with a tab has indent 0.
std::size_t Indent(std::string_view line) {
    std::size_t n = 0;
    while (n < line.size() && line[n] == ' ') {
        ++n;
    }
    return n;
}

// "mpegversion=(int)4" in a caps text; "" when absent.
std::string CapsField(std::string_view caps, std::string_view name) {
    std::size_t at = 0;
    while ((at = caps.find(name, at)) != std::string_view::npos) {
        // The name must start a field and be followed directly by '='. Looking for "version" in
        // "mpegversion=(int)4" finds the text in the middle of a word, and the search goes on
        // behind it.
        const bool starts = at == 0 || caps[at - 1] == ' ' || caps[at - 1] == ',';
        const std::size_t eq = at + name.size();
        if (starts && eq < caps.size() && caps[eq] == '=') {
            std::string_view v = caps.substr(eq + 1);
            // Drops the type in brackets: "(int)4" becomes "4". An opening bracket without its
            // partner gives an empty value.
            if (v.starts_with('(')) {
                const std::size_t close = v.find(')');
                v = close == std::string_view::npos ? "" : v.substr(close + 1);
            }
            return std::string(Trim(v.substr(0, v.find(','))));
        }
        at = eq;
    }
    return "";
}

// atoi needs a terminated string, which a view does not promise, hence the copy. Text without a
// leading number gives 0, and anything behind the digits is ignored.
int Int(std::string_view text) {
    return std::atoi(std::string(text).c_str());
}

// "30000/1001" gives about 29.97, and "25" without a slash gives 25. A denominator of 0 gives 0
// instead of a division by zero.
double Rational(std::string_view text) {
    const std::size_t slash = text.find('/');
    const double num = std::atof(std::string(text.substr(0, slash)).c_str());
    if (slash == std::string_view::npos) {
        return num;
    }
    const double den = std::atof(std::string(text.substr(slash + 1)).c_str());
    return den > 0 ? num / den : 0;
}

// "0:00:02.023000000"
double Clock(std::string_view text) {
    // Each colon shifts what was read so far by a factor of 60, so any number of parts works:
    // "1:02:03" goes 1, 62, 3723.
    double seconds = 0;
    std::size_t start = 0;
    while (start <= text.size()) {
        const std::size_t colon = text.find(':', start);
        const std::string part(text.substr(
            start, colon == std::string_view::npos ? std::string_view::npos : colon - start));
        seconds = seconds * 60 + std::atof(part.c_str());
        if (colon == std::string_view::npos) {
            break;
        }
        start = colon + 1;
    }
    // atof also accepts "inf" and "nan" and negative numbers; all of these become 0 here.
    return std::isfinite(seconds) && seconds > 0 ? seconds : 0;
}

// One stream as read from the report, before translation. An empty type marks a container entry,
// which takes no properties and is passed over when the facts are filled.
struct Stream {
    std::string type;  // video, audio, subtitles
    int number = 0;
    std::string caps;
    std::string language;
    std::string title;
    int width = 0, height = 0, rate = 0, channels = 0, bitrate = 0;
    double frameRate = 0;
};

}  // namespace

// The address is an argument of its own, so it needs no shell quoting as long as the list is run
// without a shell. -v asks for the detailed report the parser reads, and -t 20 limits the wait to
// 20 seconds.
std::vector<std::string> DiscovererCommand(const std::string& uri) {
    return {"gst-discoverer-1.0", "-v", "-t", "20", uri};
}

// The media type is the text before the first comma. Types that cover several codecs are settled
// first by their version, layer or format field, then the table handles those with one fixed name,
// and the rest fall through to a name made from the type itself.
std::string CodecNameFromCaps(std::string_view caps) {
    const std::string media(Trim(caps.substr(0, caps.find(','))));
    const std::string version = CapsField(caps, "mpegversion");
    if (media == "video/mpeg") {
        // A missing or other version counts as mpeg4.
        return version == "1" ? "mpeg1video" : version == "2" ? "mpeg2video" : "mpeg4";
    }
    if (media == "audio/mpeg") {
        // Version 1 is the layered family, with layer 3 assumed when the field is absent. Every
        // other version, also a missing one, is taken as aac.
        if (version == "1") {
            const std::string layer = CapsField(caps, "layer");
            return layer == "1" ? "mp1" : layer == "2" ? "mp2" : "mp3";
        }
        return "aac";
    }
    if (media == "video/x-wmv") {
        const std::string format = CapsField(caps, "format");
        if (format == "WVC1") {
            return "vc1";
        }
        return "wmv" +
               (CapsField(caps, "wmvversion").empty() ? "3" : CapsField(caps, "wmvversion"));
    }
    if (media == "video/x-msmpeg") {
        const std::string v = CapsField(caps, "msmpegversion");
        return v == "41" ? "msmpeg4v1" : v == "42" ? "msmpeg4v2" : "msmpeg4v3";
    }
    if (media == "audio/x-wma") {
        const std::string v = CapsField(caps, "wmaversion");
        return v == "1" ? "wmav1" : v == "3" ? "wmapro" : v == "4" ? "wmalossless" : "wmav2";
    }
    if (media == "audio/x-raw") {
        // FFmpeg's PCM names are the lower-case format behind "pcm_": S16LE gives pcm_s16le, F32LE
        // gives pcm_f32le.
        std::string format = CapsField(caps, "format");
        for (char& c : format) {
            c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
        }
        return format.empty() ? "pcm_s16le" : "pcm_" + format;
    }
    static const std::pair<std::string_view, std::string_view> kNames[] = {
        {"video/x-h264", "h264"},       {"video/x-h265", "hevc"},
        {"video/x-vp8", "vp8"},         {"video/x-vp9", "vp9"},
        {"video/x-av1", "av1"},         {"video/x-theora", "theora"},
        {"video/x-divx", "mpeg4"},      {"video/x-xvid", "mpeg4"},
        {"video/x-h263", "h263"},       {"image/jpeg", "mjpeg"},
        {"video/x-raw", "rawvideo"},    {"video/x-dv", "dvvideo"},
        {"video/x-prores", "prores"},   {"video/x-flash-video", "flv1"},
        {"video/x-huffyuv", "huffyuv"}, {"video/x-ffv", "ffv1"},
        {"video/x-svq", "svq3"},        {"video/x-pn-realvideo", "rv40"},
        {"audio/x-ac3", "ac3"},         {"audio/ac3", "ac3"},
        {"audio/x-eac3", "eac3"},       {"audio/x-dts", "dca"},
        {"audio/x-vorbis", "vorbis"},   {"audio/x-opus", "opus"},
        {"audio/x-flac", "flac"},       {"audio/x-alac", "alac"},
        {"audio/x-alaw", "pcm_alaw"},   {"audio/x-mulaw", "pcm_mulaw"},
        {"audio/AMR", "amr_nb"},        {"audio/AMR-WB", "amr_wb"},
        {"audio/x-speex", "speex"},     {"audio/x-true-hd", "truehd"},
    };
    for (const auto& [gst, ffmpeg] : kNames) {
        if (media == gst) {
            return std::string(ffmpeg);
        }
    }
    // Unknown kinds keep their own name: "video/x-foo" reads as "foo".
    const std::size_t slash = media.find('/');
    std::string name = slash == std::string::npos ? media : media.substr(slash + 1);
    if (name.starts_with("x-")) {
        name.erase(0, 2);
    }
    return name;
}

std::string Iso639_2(std::string_view code) {
    std::string c;
    for (char ch : code) {
        if (std::isalpha(static_cast<unsigned char>(ch))) {
            c += static_cast<char>(std::tolower(static_cast<unsigned char>(ch)));
        } else {
            break;  // "en_US", "pt-BR"
        }
    }
    // Three letters pass through without a lookup, so "deu" stays "deu" while "de" gives "ger"
    // from the table. "en_US" was cut to "en" above and gives "eng"; empty text matches nothing
    // and gives "und".
    if (c.size() == 3) {
        return c;
    }
    static const std::pair<std::string_view, std::string_view> kCodes[] = {
        {"ar", "ara"}, {"bg", "bul"}, {"bn", "ben"}, {"ca", "cat"}, {"cs", "cze"}, {"cy", "wel"},
        {"da", "dan"}, {"de", "ger"}, {"el", "gre"}, {"en", "eng"}, {"es", "spa"}, {"et", "est"},
        {"eu", "baq"}, {"fa", "per"}, {"fi", "fin"}, {"fr", "fre"}, {"ga", "gle"}, {"gl", "glg"},
        {"he", "heb"}, {"hi", "hin"}, {"hr", "hrv"}, {"hu", "hun"}, {"id", "ind"}, {"is", "ice"},
        {"it", "ita"}, {"ja", "jpn"}, {"ko", "kor"}, {"lt", "lit"}, {"lv", "lav"}, {"ms", "may"},
        {"nb", "nob"}, {"nl", "dut"}, {"nn", "nno"}, {"no", "nor"}, {"pl", "pol"}, {"pt", "por"},
        {"ro", "rum"}, {"ru", "rus"}, {"sk", "slo"}, {"sl", "slv"}, {"sr", "srp"}, {"sv", "swe"},
        {"ta", "tam"}, {"te", "tel"}, {"th", "tha"}, {"tr", "tur"}, {"uk", "ukr"}, {"ur", "urd"},
        {"vi", "vie"}, {"zh", "chi"},
    };
    for (const auto& [two, three] : kCodes) {
        if (c == two) {
            return std::string(three);
        }
    }
    return "und";
}

// Clears the facts first, so nothing from an earlier source remains even when the result is false.
bool ParseDiscovererOutput(std::string_view text, MediaFacts* facts) {
    *facts = MediaFacts{};
    // The last entry in streams is the one being filled. streamIndent is the indent of its heading
    // and tagsIndent that of its "Tags:" line; lines indented deeper than these belong to them.
    std::vector<Stream> streams;
    std::size_t streamIndent = 0;
    bool inTags = false;
    std::size_t tagsIndent = 0;
    std::size_t pos = 0;
    while (pos < text.size()) {
        std::size_t end = text.find('\n', pos);
        // The last line may lack its newline.
        if (end == std::string_view::npos) {
            end = text.size();
        }
        const std::string_view raw = text.substr(pos, end - pos);
        pos = end + 1;
        const std::size_t indent = Indent(raw);
        const std::string_view line = Trim(raw);
        if (line.empty()) {
            continue;
        }
        // The space is part of the separator, so "Tags:" stays whole as a key and the colons
        // inside "0:00:02" do not split a value.
        const std::size_t colon = line.find(": ");
        const std::string_view key = colon == std::string_view::npos ? line : line.substr(0, colon);
        const std::string_view value =
            colon == std::string_view::npos ? "" : Trim(line.substr(colon + 2));
        // "video #1: <caps>", "audio #2: ...", "subtitles #4: ..."
        const std::size_t hash = key.find(" #");
        if (hash != std::string_view::npos) {
            const std::string_view type = key.substr(0, hash);
            if (type == "video" || type == "audio" || type == "subtitles") {
                Stream s;
                s.type = std::string(type);
                s.number = Int(key.substr(hash + 2));
                s.caps = std::string(value);
                streams.push_back(s);
                streamIndent = indent;
                inTags = false;
                continue;
            }
            if (type == "container") {
                // With this typeless entry at the end of the list, the lines that follow are
                // skipped until the next stream heading, and a container's properties cannot land
                // in the stream before it.
                streams.push_back(Stream{});  // closes the stream before it, if any
                streamIndent = indent;
                inTags = false;
                continue;
            }
        }
        // Once a stream has been seen, a duration counts only near the left margin; one nested
        // deeper does not replace the source's own.
        if (key == "Duration" && (streams.empty() || indent <= 2)) {
            facts->duration = Clock(value);
            continue;
        }
        if (streams.empty() || streams.back().type.empty() || indent <= streamIndent) {
            continue;
        }
        Stream& s = streams.back();
        if (line == "Tags:") {
            inTags = true;
            tagsIndent = indent;
            continue;
        }
        // No continue here: the line that ends the tags is itself a property of the stream and is
        // handled below.
        if (inTags && indent <= tagsIndent) {
            inTags = false;
        }
        if (inTags) {
            // The first title and the first language code in the tags win. A "Language" property
            // outside the tags takes precedence over the tag in either order, because it
            // overwrites the field and a filled field blocks the tag.
            if (key == "title" && s.title.empty()) {
                s.title = std::string(value);
            } else if (key == "language code" && s.language.empty()) {
                s.language = std::string(value);
            }
            continue;
        }
        if (key == "Width") {
            s.width = Int(value);
        } else if (key == "Height") {
            s.height = Int(value);
        } else if (key == "Frame rate") {
            s.frameRate = Rational(value);
        } else if (key == "Sample rate") {
            s.rate = Int(value);
        } else if (key == "Channels") {
            s.channels = Int(value);
        } else if (key == "Bitrate") {
            s.bitrate = Int(value);
        } else if (key == "Language" && value != "<unknown>") {
            s.language = std::string(value);
        }
    }
    for (const Stream& s : streams) {
        // Further video streams are ignored and get no entry in facts->streams, which holds audio
        // and subtitles.
        if (s.type == "video" && !facts->hasVideo) {
            facts->hasVideo = true;
            facts->videoCodec = CodecNameFromCaps(s.caps);
            facts->width = s.width;
            facts->height = s.height;
            facts->frameRate = s.frameRate;
            // Bits to kilobits per second, rounded to the nearest: 127600 gives 128100 / 1000 =
            // 128.
            facts->videoBitrate = s.bitrate > 0 ? (s.bitrate + 500) / 1000 : 0;
        } else if (s.type == "audio" || s.type == "subtitles") {
            const bool audio = s.type == "audio";
            // The report's numbers are taken as counting from 1 and are stored from 0, so "audio
            // #2" becomes 1. A number that could not be read is 0 and stays 0.
            facts->streams.push_back(
                MakeStreamInfo(audio ? StreamInfo::kAudio : StreamInfo::kSubtitle,
                               s.number > 0 ? s.number - 1 : 0, Iso639_2(s.language), s.title));
            if (audio && !facts->hasAudio) {
                facts->hasAudio = true;
                facts->audioCodec = CodecNameFromCaps(s.caps);
                facts->sampleRate = s.rate;
                facts->channels = s.channels;
                facts->audioBitrate = s.bitrate > 0 ? (s.bitrate + 500) / 1000 : 0;
            }
        }
    }
    return facts->hasVideo || facts->hasAudio;
}
