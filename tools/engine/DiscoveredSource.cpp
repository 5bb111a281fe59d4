/*
 * Translates what GStreamer's discoverer reports into the media facts the engine keeps in FFmpeg's
 * terms. FactsFromDiscovery walks the streams once, in the discoverer's order, and calls
 * CodecNameOf, Iso639_2 and Kilobits for the names, language codes and rates. These helpers share
 * no state beyond their own constant tables, so each can be called alone. Input they don't know
 * gives a fallback name, "und" or zero instead of an error.
 */
#include "DiscoveredSource.h"

#include <cctype>
#include <cstdint>
#include <utility>

// Media types that cover several codecs are settled first, by a version or format field; the rest
// go through an exact lookup in which letter case counts. A missing field reads as empty text and
// falls to the last choice of its branch, so audio/mpeg without mpegversion gives "aac".
std::string CodecNameOf(std::string_view media,
                        const std::map<std::string, std::string, std::less<>>& fields) {
    auto field = [&fields](std::string_view name) {
        const auto it = fields.find(name);
        return it == fields.end() ? std::string() : it->second;
    };
    const std::string version = field("mpegversion");
    if (media == "video/mpeg") {
        return version == "1" ? "mpeg1video" : version == "2" ? "mpeg2video" : "mpeg4";
    }
    if (media == "audio/mpeg") {
        if (version == "1") {
            const std::string layer = field("layer");
            return layer == "1" ? "mp1" : layer == "2" ? "mp2" : "mp3";
        }
        return "aac";
    }
    if (media == "video/x-wmv") {
        const std::string format = field("format");
        if (format == "WVC1") {
            return "vc1";
        }
        // The version is appended as it stands: wmvversion "2" gives "wmv2", a missing one "wmv3".
        return "wmv" + (field("wmvversion").empty() ? "3" : field("wmvversion"));
    }
    if (media == "video/x-msmpeg") {
        const std::string v = field("msmpegversion");
        return v == "41" ? "msmpeg4v1" : v == "42" ? "msmpeg4v2" : "msmpeg4v3";
    }
    if (media == "audio/x-wma") {
        const std::string v = field("wmaversion");
        return v == "1" ? "wmav1" : v == "3" ? "wmapro" : v == "4" ? "wmalossless" : "wmav2";
    }
    if (media == "audio/x-raw") {
        std::string format = field("format");
        for (char& c : format) {
            // The cast matters, as tolower is undefined for negative char values. "S16LE" ends as
            // "pcm_s16le".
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
    std::string name(slash == std::string_view::npos ? media : media.substr(slash + 1));
    if (name.starts_with("x-")) {
        name.erase(0, 2);
    }
    return name;
}

// Only the leading letters count, so "en_US" is cut to "en" and gives "eng". A three-letter code
// is lowered and returned without a look at the table: "DEU" stays "deu", while "de" gives "ger".
// Empty text, or a length other than two or three, ends as "und".
std::string Iso639_2(std::string_view code) {
    std::string c;
    for (char ch : code) {
        if (std::isalpha(static_cast<unsigned char>(ch))) {
            c += static_cast<char>(std::tolower(static_cast<unsigned char>(ch)));
        } else {
            break;  // "en_US", "pt-BR"
        }
    }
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

namespace {

// Rounds to the nearest kilobit: 127999 gives 128, 1499 gives 1. The sum is made in 64 bits
// because adding 500 to an int near its limit would overflow. Zero and negative rates give 0.
int Kilobits(int bitsPerSecond) {
    return bitsPerSecond > 0 ? static_cast<int>((int64_t{bitsPerSecond} + 500) / 1000) : 0;
}

}  // namespace

// The facts are reset first, so nothing from an earlier use survives, even when the result is
// false.
bool FactsFromDiscovery(const DiscoveredSource& source, MediaFacts* facts) {
    *facts = MediaFacts{};
    facts->duration = source.duration > 0 ? source.duration : 0;
    for (const DiscoveredStream& s : source.streams) {
        if (s.type == DiscoveredStream::Type::Video) {
            // Later video streams are skipped whole: they change no fact and get no entry in the
            // stream list.
            if (!facts->hasVideo) {
                facts->hasVideo = true;
                facts->videoCodec = CodecNameOf(s.media, s.fields);
                facts->width = s.width;
                facts->height = s.height;
                facts->frameRate = s.frameRate > 0 ? s.frameRate : 0;
                facts->videoBitrate = Kilobits(s.bitrate);
            }
            continue;
        }
        const bool audio = s.type == DiscoveredStream::Type::Audio;
        // Stream numbers start at 1 because the container holds 0, so stream 1 is listed as 0.
        // Whatever is neither video nor audio is listed as a subtitle.
        facts->streams.push_back(MakeStreamInfo(audio ? StreamInfo::kAudio : StreamInfo::kSubtitle,
                                                s.number > 0 ? s.number - 1 : 0,
                                                Iso639_2(s.language), s.title));
        // Each audio stream is listed above, but the first alone sets the codec, rate and
        // channels.
        if (audio && !facts->hasAudio) {
            facts->hasAudio = true;
            facts->audioCodec = CodecNameOf(s.media, s.fields);
            facts->sampleRate = s.rate;
            facts->channels = s.channels;
            facts->audioBitrate = Kilobits(s.bitrate);
        }
    }
    // Subtitles alone are not enough for true, though their entries stay in the facts.
    return facts->hasVideo || facts->hasAudio;
}
