/*
 * Maps codec, container and file extension names to the encoder and muxer names FFmpeg uses. The
 * lookups go through Find on constant tables and return nullopt for a name they don't hold, which
 * leaves the fallback to the caller. The last two functions work the other way round: they take a
 * finished FFmpeg muxer name and tell whether it is one for sound or for pictures alone.
 */
#include "EncoderTables.h"

#include <filesystem>
#include <map>

#include "ArgumentValues.h"

namespace {

using NameTable = std::map<std::string, std::string, std::less<>>;

// Names are compared without letter case.
std::optional<std::string> Find(const NameTable& table, std::string_view name) {
    // Only the name is lowered, so the tables' keys must be written in lower case; a key with a
    // capital would not be found.
    const auto it = table.find(Lower(name));
    if (it == table.end()) {
        return std::nullopt;
    }
    return it->second;
}

}  // namespace

// Several names may share an encoder, and FFmpeg's own names are keys too: "avc", "x264" and
// "libx264" all give "libx264".
std::optional<std::string> VideoEncoder(std::string_view name) {
    static const NameTable map = {
        {"mpeg4", "mpeg4"},         {"divx", "mpeg4"},
        {"xvid", "libxvid"},        {"libxvid", "libxvid"},
        {"msmpeg4v2", "msmpeg4v2"}, {"msmpeg4", "msmpeg4"},  // FFmpeg's msmpeg4 is version 3
        {"msmpeg4v3", "msmpeg4"},   {"div3", "msmpeg4"},
        {"wmv1", "wmv1"},           {"wmv2", "wmv2"},
        {"wmv8", "wmv2"},           {"mpeg1video", "mpeg1video"},
        {"mpeg1", "mpeg1video"},    {"mpeg2video", "mpeg2video"},
        {"mpeg2", "mpeg2video"},    {"h263", "h263"},
        {"h263p", "h263p"},         {"flv", "flv"},
        {"h264", "libx264"},        {"x264", "libx264"},
        {"libx264", "libx264"},     {"avc", "libx264"},
        {"mjpeg", "mjpeg"},         {"ljpeg", "ljpeg"},
        {"rv10", "rv10"},           {"rv20", "rv20"},
        {"huffyuv", "huffyuv"},     {"ffvhuff", "ffvhuff"},
        {"ffv1", "ffv1"},           {"dvvideo", "dvvideo"},
        {"svq1", "svq1"},           {"theora", "libtheora"},
        {"libtheora", "libtheora"}, {"vp8", "libvpx"},
        {"libvpx", "libvpx"},
    };
    return Find(map, name);
}

std::optional<std::string> AudioEncoder(std::string_view name) {
    static const NameTable map = {
        {"mp2", "mp2"},
        {"mp3", "libmp3lame"},
        {"libmp3lame", "libmp3lame"},
        {"ac3", "ac3"},
        {"aac", "aac"},
        {"libfaac", "aac"},
        {"faac", "aac"},
        {"wmav1", "wmav1"},
        {"wmav2", "wmav2"},
        {"pcm", "pcm_s16le"},
        {"pcm_s16le", "pcm_s16le"},
        {"pcm_u8", "pcm_u8"},
        // FFmpeg cannot encode cook; RealMedia carries AC-3 ("dnet"), so that stands in.
        {"real", "ac3"},
        {"cook", "ac3"},
        {"vorbis", "libvorbis"},
        {"libvorbis", "libvorbis"},
        {"flac", "flac"},
        {"opus", "libopus"},
        {"adpcm_ima_wav", "adpcm_ima_wav"},
    };
    return Find(map, name);
}

// Don't pass a result through again: "m4v" is read here as an extension and gives "mp4", whereas
// FFmpeg's own "m4v" muxer, which FillRequest sets directly, writes a raw stream.
std::optional<std::string> LavfMuxer(std::string_view name) {
    static const NameTable map = {
        {"mp4", "mp4"},      {"m4v", "mp4"},      {"mov", "mov"},
        {"qt", "mov"},       {"3gp", "3gp"},      {"3g2", "3g2"},
        {"ipod", "ipod"},    {"m4a", "ipod"},     {"psp", "psp"},
        {"asf", "asf"},      {"wmv", "asf"},      {"wma", "asf"},
        {"rm", "rm"},        {"rmvb", "rm"},      {"ra", "rm"},
        {"flv", "flv"},      {"swf", "swf"},      {"avi", "avi"},
        {"mpeg", "mpeg"},    {"mpg", "mpeg"},     {"vob", "vob"},
        {"dvd", "dvd"},      {"ts", "mpegts"},    {"mpegts", "mpegts"},
        {"m2ts", "mpegts"},  {"mts", "mpegts"},   {"matroska", "matroska"},
        {"mkv", "matroska"}, {"mka", "matroska"}, {"webm", "webm"},
        {"ogg", "ogg"},      {"ogv", "ogg"},      {"oga", "ogg"},
        {"dv", "dv"},        {"nut", "nut"},      {"gif", "gif"},
        {"mp3", "mp3"},      {"ac3", "ac3"},      {"wav", "wav"},
        {"aac", "adts"},     {"adts", "adts"},    {"mxf", "mxf"},
        {"flac", "flac"},    {"mp2", "mp2"},      {"m2v", "mpeg2video"},
        {"h264", "h264"},    {"264", "h264"},     {"f4v", "f4v"},
    };
    return Find(map, name);
}

std::optional<std::string> MuxerForFile(const std::string& path) {
    const std::string ext = std::filesystem::path(path).extension().string();
    // The extension comes with its dot, so a name without one, or ending in a bare dot, has
    // nothing to look up. "film.MKV" goes on as "MKV" and gives "matroska".
    if (ext.size() < 2) {
        return std::nullopt;
    }
    return LavfMuxer(std::string_view(ext).substr(1));
}

// Expects FFmpeg's muxer name in lower case, "adts" and not "aac". FillRequest's raw audio table
// yields names from this list; a new entry there belongs here too.
bool AudioOnlyMuxer(const std::string& m) {
    return m == "mp3" || m == "ac3" || m == "wav" || m == "adts" || m == "flac" || m == "mp2" ||
           m == "s16le";
}

// Covers the raw video muxers FillRequest can choose, its "rawvideo" fallback included, so the two
// lists must change together.
bool VideoOnlyMuxer(const std::string& m) {
    return m == "rawvideo" || m == "m4v" || m == "h264" || m == "mpeg1video" || m == "mpeg2video" ||
           m == "h263" || m == "mjpeg";
}
