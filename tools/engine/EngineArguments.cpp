#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <set>
#include <utility>

#include "EngineRequest.h"
#include "Identify.h"

namespace {

// ---------------------------------------------------------------------------------------------
// Small text and number helpers.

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

std::optional<double> ParseNumber(std::string_view s) {
    if (!s.empty() && s.front() == '+') {
        s.remove_prefix(1);
    }
    double v = 0;
    const auto [end, ec] = std::from_chars(s.data(), s.data() + s.size(), v);
    if (s.empty() || ec != std::errc() || end != s.data() + s.size() || !std::isfinite(v)) {
        return std::nullopt;
    }
    return v;
}

std::optional<long> ParseInt(std::string_view s) {
    if (!s.empty() && s.front() == '+') {
        s.remove_prefix(1);
    }
    long v = 0;
    const auto [end, ec] = std::from_chars(s.data(), s.data() + s.size(), v);
    if (s.empty() || ec != std::errc() || end != s.data() + s.size()) {
        return std::nullopt;
    }
    return v;
}

// Shortest text that reads back as the same double: "3", "12.5".
std::string FormatNumber(double v) {
    char buffer[64];
    const auto result = std::to_chars(buffer, buffer + sizeof buffer, v);
    return std::string(buffer, result.ptr);
}

// MEncoder times: seconds, or [[hh:]mm:]ss with a fraction on the seconds.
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
        if ((last && (!v || *v < 0)) || (!last && (!n || *n < 0))) {
            return std::nullopt;
        }
        total = total * 60 + (last ? *v : static_cast<double>(*n));
    }
    return total;
}

// MEncoder gives frame rates as decimals ("23.976025"); MPEG-1/2 encoders only take the exact
// NTSC fractions, so near ones become n*1000/1001.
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
        if (std::fabs(*v - n * 1000.0 / 1001.0) < 0.001) {
            return std::to_string(n * 1000) + "/1001";
        }
    }
    if (std::fabs(*v - std::round(*v)) < 1e-6) {
        return std::to_string(std::lround(*v));
    }
    return FormatNumber(*v);
}

// "4/3", "16/9", "1.7777" -> FFmpeg's -aspect / setdar form.
std::optional<std::string> ParseAspect(std::string_view s) {
    const std::size_t slash = s.find('/');
    if (slash != std::string_view::npos) {
        const std::optional<double> num = ParseNumber(s.substr(0, slash));
        const std::optional<double> den = ParseNumber(s.substr(slash + 1));
        if (!num || !den || *num <= 0 || *den <= 0) {
            return std::nullopt;
        }
        return FormatNumber(*num) + ":" + FormatNumber(*den);
    }
    const std::optional<double> v = ParseNumber(s);
    if (!v || *v <= 0) {
        return std::nullopt;
    }
    return FormatNumber(*v);
}

// Kilobits as FFmpeg's suffix form.
std::string Kbit(long kbit) {
    return std::to_string(kbit) + "k";
}

// MEncoder reads video bitrates above 16000 as bit/s, below as kbit/s.
std::string VideoBitrate(long value) {
    return value > 16000 ? std::to_string(value) : Kbit(value);
}

// ---------------------------------------------------------------------------------------------
// FFmpeg output options keyed by name: a later setting replaces an earlier one in place.

class OptionList {
public:
    void Set(const std::string& name, const std::string& value) {
        for (auto& item : items_) {
            if (item.first == name) {
                item.second = value;
                return;
            }
        }
        items_.emplace_back(name, value);
    }
    // Accumulates "+a+b" for -flags style options.
    void AddFlag(const std::string& name, const std::string& flag) {
        const std::string* current = Find(name);
        const std::string add = "+" + flag;
        if (current == nullptr) {
            Set(name, add);
        } else if (current->find(add) == std::string::npos) {
            Set(name, *current + add);
        }
    }
    const std::string* Find(const std::string& name) const {
        for (const auto& item : items_) {
            if (item.first == name) {
                return &item.second;
            }
        }
        return nullptr;
    }
    void AppendTo(std::vector<std::string>* out) const {
        for (const auto& item : items_) {
            out->push_back(item.first);
            if (!item.second.empty()) {
                out->push_back(item.second);
            }
        }
    }
    void Merge(const OptionList& other) {
        for (const auto& item : other.items_) {
            Set(item.first, item.second);
        }
    }

private:
    std::vector<std::pair<std::string, std::string>> items_;
};

// ---------------------------------------------------------------------------------------------
// Sub-option lists: "key=value:flag:key=value".

struct SubOption {
    std::string key;
    std::optional<std::string> value;
};

std::vector<SubOption> ParseSubOptions(std::string_view text) {
    std::vector<SubOption> out;
    for (const std::string& item : Split(text, ':')) {
        if (item.empty()) {
            continue;
        }
        const std::size_t eq = item.find('=');
        if (eq == std::string::npos) {
            out.push_back({Lower(item), std::nullopt});
        } else {
            out.push_back({Lower(item.substr(0, eq)), item.substr(eq + 1)});
        }
    }
    return out;
}

// How one sub-option's value is checked and where it goes.
enum class Kind {
    Int,         // -name N
    Number,      // -name N.N
    Kbit,        // -name Nk
    Text,        // -name value
    Flag,        // no value; -flags +name (or "noname": nothing)
    MpvFlag,     // no value; -mpv_flags +name
    Switch,      // no value; -name 1
    Ignored,     // accepted, no FFmpeg equivalent needed
    X264,        // -x264-params name=value
    X264Switch,  // no value; -x264-params name=1, "noname" -> 0
};

struct SubOptionRule {
    Kind kind;
    std::string target;  // FFmpeg option or x264 parameter; "" = the sub-option's own name
};

using RuleTable = std::map<std::string, SubOptionRule, std::less<>>;

const RuleTable& LavcVideoRules() {
    static const RuleTable rules = {
        {"vrc_buf_size", {Kind::Kbit, "-bufsize"}},
        {"vrc_maxrate", {Kind::Kbit, "-maxrate"}},
        {"vrc_minrate", {Kind::Kbit, "-minrate"}},
        {"vratetol", {Kind::Kbit, "-bt"}},
        {"vqscale", {Kind::Number, "-q:v"}},
        {"vqmin", {Kind::Int, "-qmin"}},
        {"vqmax", {Kind::Int, "-qmax"}},
        {"vqdiff", {Kind::Int, "-qdiff"}},
        {"vqcomp", {Kind::Number, "-qcomp"}},
        {"vqblur", {Kind::Number, "-qblur"}},
        {"vb_qfactor", {Kind::Number, "-b_qfactor"}},
        {"vi_qfactor", {Kind::Number, "-i_qfactor"}},
        {"vb_qoffset", {Kind::Number, "-b_qoffset"}},
        {"vi_qoffset", {Kind::Number, "-i_qoffset"}},
        {"keyint", {Kind::Int, "-g"}},
        {"vmax_b_frames", {Kind::Int, "-bf"}},
        {"vb_strategy", {Kind::Int, "-b_strategy"}},
        {"mbd", {Kind::Int, "-mbd"}},
        {"threads", {Kind::Int, "-threads"}},
        {"cmp", {Kind::Int, "-cmp"}},
        {"subcmp", {Kind::Int, "-subcmp"}},
        {"precmp", {Kind::Int, "-precmp"}},
        {"mbcmp", {Kind::Int, "-mbcmp"}},
        {"ildctcmp", {Kind::Int, "-ildctcmp"}},
        {"dia", {Kind::Int, "-dia_size"}},
        {"predia", {Kind::Int, "-pre_dia_size"}},
        {"last_pred", {Kind::Int, "-last_pred"}},
        {"preme", {Kind::Int, "-preme"}},
        {"lumi_mask", {Kind::Number, "-lumi_mask"}},
        {"dark_mask", {Kind::Number, "-dark_mask"}},
        {"tcplx_mask", {Kind::Number, "-tcplx_mask"}},
        {"scplx_mask", {Kind::Number, "-scplx_mask"}},
        {"p_mask", {Kind::Number, "-p_mask"}},
        {"sc_threshold", {Kind::Int, "-sc_threshold"}},
        {"nr", {Kind::Int, "-noise_reduction"}},
        {"vstrict", {Kind::Int, "-strict"}},
        {"trell", {Kind::Switch, "-trellis"}},
        {"mpeg_quant", {Kind::Switch, "-mpeg_quant"}},
        {"v4mv", {Kind::Flag, "mv4"}},
        {"qpel", {Kind::Flag, "qpel"}},
        {"aic", {Kind::Flag, "aic"}},
        {"ilme", {Kind::Flag, "ilme"}},
        {"ildct", {Kind::Flag, "ildct"}},
        {"gray", {Kind::Flag, "gray"}},
        {"mv0", {Kind::MpvFlag, "mv0"}},
        {"naq", {Kind::MpvFlag, "naq"}},
        {"cbp", {Kind::MpvFlag, "cbp_rd"}},
        {"qprd", {Kind::MpvFlag, "qp_rd"}},
        {"autoaspect", {Kind::Ignored, ""}},  // FFmpeg keeps the display aspect by itself
        {"vglobal", {Kind::Ignored, ""}},     // the muxer asks for global headers itself
        {"aglobal", {Kind::Ignored, ""}},
        {"turbo", {Kind::Ignored, ""}},
        {"psnr", {Kind::Ignored, ""}},
    };
    return rules;
}

const RuleTable& X264Rules() {
    static const RuleTable rules = {
        {"crf", {Kind::Number, "-crf"}},
        {"qp", {Kind::Int, "-qp"}},
        {"qp_constant", {Kind::Int, "-qp"}},
        {"bframes", {Kind::Int, "-bf"}},
        {"profile", {Kind::Text, "-profile:v"}},
        {"preset", {Kind::Text, "-preset"}},
        {"tune", {Kind::Text, "-tune"}},
        {"level_idc", {Kind::X264, "level"}},
        {"level", {Kind::X264, "level"}},
        {"subq", {Kind::X264, "subme"}},
        {"subme", {Kind::X264, "subme"}},
        {"frameref", {Kind::X264, "ref"}},
        {"ref", {Kind::X264, "ref"}},
        {"keyint", {Kind::X264, "keyint"}},
        {"keyint_min", {Kind::X264, "min-keyint"}},
        {"scenecut", {Kind::X264, "scenecut"}},
        {"me", {Kind::X264, "me"}},
        {"me_range", {Kind::X264, "merange"}},
        {"trellis", {Kind::X264, "trellis"}},
        {"partitions", {Kind::X264, "partitions"}},
        {"direct_pred", {Kind::X264, "direct"}},
        {"b_adapt", {Kind::X264, "b-adapt"}},
        {"b_pyramid", {Kind::X264, "b-pyramid"}},
        {"qcomp", {Kind::X264, "qcomp"}},
        {"qpmin", {Kind::X264, "qpmin"}},
        {"qpmax", {Kind::X264, "qpmax"}},
        {"qpstep", {Kind::X264, "qpstep"}},
        {"ratetol", {Kind::X264, "ratetol"}},
        {"vbv_maxrate", {Kind::X264, "vbv-maxrate"}},
        {"vbv_bufsize", {Kind::X264, "vbv-bufsize"}},
        {"vbv_init", {Kind::X264, "vbv-init"}},
        {"ip_factor", {Kind::X264, "ipratio"}},
        {"pb_factor", {Kind::X264, "pbratio"}},
        {"chroma_qp_offset", {Kind::X264, "chroma-qp-offset"}},
        {"aq_mode", {Kind::X264, "aq-mode"}},
        {"aq_strength", {Kind::X264, "aq-strength"}},
        {"psy_rd", {Kind::X264, "psy-rd"}},
        {"nr", {Kind::X264, "nr"}},
        {"deblock", {Kind::X264Switch, "deblock"}},
        {"cabac", {Kind::X264Switch, "cabac"}},
        {"8x8dct", {Kind::X264Switch, "8x8dct"}},
        {"weight_b", {Kind::X264Switch, "weightb"}},
        {"mixed_refs", {Kind::X264Switch, "mixed-refs"}},
        {"fast_pskip", {Kind::X264Switch, "fast-pskip"}},
        {"dct_decimate", {Kind::X264Switch, "dct-decimate"}},
        {"interlaced", {Kind::X264Switch, "interlaced"}},
        {"global_header", {Kind::Flag, "global_header"}},
        {"turbo", {Kind::Ignored, ""}},  // a first-pass speed-up; one pass here
        {"psnr", {Kind::Ignored, ""}},
        {"ssim", {Kind::Ignored, ""}},
        {"slow_firstpass", {Kind::Ignored, ""}},
    };
    return rules;
}

const RuleTable& XvidRules() {
    static const RuleTable rules = {
        {"fixed_quant", {Kind::Number, "-q:v"}},
        {"max_bframes", {Kind::Int, "-bf"}},
        {"threads", {Kind::Int, "-threads"}},
        {"max_key_interval", {Kind::Int, "-g"}},
        {"me_quality", {Kind::Int, "-me_quality"}},
        {"qpel", {Kind::Flag, "qpel"}},
        {"gmc", {Kind::Switch, "-gmc"}},
        {"trellis", {Kind::Switch, "-trellis"}},
        {"lumi_mask", {Kind::Switch, "-lumi_aq"}},
        {"autoaspect", {Kind::Ignored, ""}},
        {"chroma_opt", {Kind::Ignored, ""}},
        {"chroma_me", {Kind::Ignored, ""}},
        {"vhq", {Kind::Ignored, ""}},
        {"bvhq", {Kind::Ignored, ""}},
        {"hq_ac", {Kind::Ignored, ""}},
        {"turbo", {Kind::Ignored, ""}},
        {"cartoon", {Kind::Ignored, ""}},
        {"packed", {Kind::Ignored, ""}},
        {"closed_gop", {Kind::Ignored, ""}},
    };
    return rules;
}

// Applies one sub-option by its rule. Returns "" or the error text.
std::string ApplyRule(const std::string& listName, const SubOption& o, const SubOptionRule& rule,
                      bool negated, OptionList* options,
                      std::vector<std::pair<std::string, std::string>>* x264Params) {
    const bool valueless = rule.kind == Kind::Flag || rule.kind == Kind::MpvFlag ||
                           rule.kind == Kind::Switch || rule.kind == Kind::X264Switch ||
                           rule.kind == Kind::Ignored;
    const std::string bad = "bad value for " + listName + " " + o.key + ": ";
    if (!valueless && !o.value) {
        return listName + " " + o.key + " needs a value";
    }
    if (negated && !valueless) {
        return "unknown " + listName + " sub-option: " + o.key;
    }
    const std::string value = o.value.value_or("");
    auto setX264 = [&](const std::string& v) {
        for (auto& p : *x264Params) {
            if (p.first == rule.target) {
                p.second = v;
                return;
            }
        }
        x264Params->emplace_back(rule.target, v);
    };
    switch (rule.kind) {
        case Kind::Int:
            if (!ParseInt(value)) {
                return bad + value;
            }
            options->Set(rule.target, value);
            break;
        case Kind::Number:
            if (!ParseNumber(value)) {
                return bad + value;
            }
            options->Set(rule.target, value);
            break;
        case Kind::Kbit: {
            const std::optional<long> v = ParseInt(value);
            if (!v || *v < 0) {
                return bad + value;
            }
            options->Set(rule.target, Kbit(*v));
            break;
        }
        case Kind::Text:
            if (value.empty()) {
                return bad + value;
            }
            options->Set(rule.target, value);
            break;
        case Kind::Flag:
        case Kind::MpvFlag:
            if (o.value && value != "0" && value != "1") {
                return bad + value;
            }
            if (!negated && value != "0") {
                options->AddFlag(rule.kind == Kind::Flag ? "-flags" : "-mpv_flags", rule.target);
            }
            break;
        case Kind::Switch:
            // A few MEncoder switches also take 0/1.
            if (o.value && value != "0" && value != "1") {
                return bad + value;
            }
            options->Set(rule.target, negated || value == "0" ? "0" : "1");
            break;
        case Kind::X264:
            if (value.empty() || value.find_first_of(":=") != std::string::npos) {
                return bad + value;
            }
            setX264(value);
            break;
        case Kind::X264Switch:
            if (o.value && value != "0" && value != "1") {
                return bad + value;
            }
            setX264(negated || value == "0" ? "0" : "1");
            break;
        case Kind::Ignored:
            break;
    }
    return "";
}

// Looks the key up, also as "no<key>" for valueless rules.
const SubOptionRule* FindRule(const RuleTable& rules, const std::string& key, bool* negated) {
    *negated = false;
    if (auto it = rules.find(key); it != rules.end()) {
        return &it->second;
    }
    if (key.size() > 2 && key.starts_with("no")) {
        if (auto it = rules.find(std::string_view(key).substr(2)); it != rules.end()) {
            *negated = true;
            return &it->second;
        }
    }
    return nullptr;
}

// ---------------------------------------------------------------------------------------------
// Codec names.

std::optional<std::string> VideoEncoder(std::string_view name) {
    static const std::map<std::string, std::string, std::less<>> map = {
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
    const auto it = map.find(Lower(name));
    if (it == map.end()) {
        return std::nullopt;
    }
    return it->second;
}

std::optional<std::string> AudioEncoder(std::string_view name) {
    static const std::map<std::string, std::string, std::less<>> map = {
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
    const auto it = map.find(Lower(name));
    if (it == map.end()) {
        return std::nullopt;
    }
    return it->second;
}

// FFmpeg muxer names for -lavfopts format= and for output extensions.
std::optional<std::string> LavfMuxer(std::string_view name) {
    static const std::map<std::string, std::string, std::less<>> map = {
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
    const auto it = map.find(Lower(name));
    if (it == map.end()) {
        return std::nullopt;
    }
    return it->second;
}

std::optional<std::string> MuxerForFile(const std::string& path) {
    const std::string ext = std::filesystem::path(path).extension().string();
    if (ext.size() < 2) {
        return std::nullopt;
    }
    return LavfMuxer(std::string_view(ext).substr(1));
}

bool AudioOnlyMuxer(const std::string& m) {
    return m == "mp3" || m == "ac3" || m == "wav" || m == "adts" || m == "flac" || m == "mp2" ||
           m == "s16le";
}

bool VideoOnlyMuxer(const std::string& m) {
    return m == "rawvideo" || m == "m4v" || m == "h264" || m == "mpeg1video" || m == "mpeg2video" ||
           m == "h263" || m == "mjpeg";
}

// ---------------------------------------------------------------------------------------------
// Everything read from the arguments, assembled into FFmpeg terms at the end (options may come
// in any order: -lavcopts before -ovc, -mpegopts before -of).

struct Settings {
    std::string ovc;
    std::string oac;

    std::string lavcVideoEncoder = "mpeg4";  // MEncoder's default vcodec
    std::string lavcAudioEncoder = "mp2";    // and acodec
    long lavcAudioKbit = 224;                // MEncoder's default abitrate
    std::optional<std::string> lavcVideoBitrate;
    std::optional<std::string> lavcAspect;
    std::optional<std::string> audioTag;
    OptionList lavcVideo;

    OptionList x264Video;
    std::vector<std::pair<std::string, std::string>> x264Params;

    OptionList xvidVideo;
    std::optional<std::string> xvidAspect;

    enum class Lame { Vbr, Cbr, Abr } lameMethod = Lame::Vbr;
    long lameKbit = 128;
    std::string lameQuality = "4";
    std::optional<std::string> lameAq;
    std::optional<long> lameLowpass;
    int lameMode = -1;

    std::optional<long> faacKbit;
    std::optional<std::string> faacProfile;

    std::string fourcc;
    std::vector<std::string> videoFilters;
    bool harddup = false;
    int frameWidth = 0;
    int frameHeight = 0;
    std::vector<std::string> audioFilters;
    std::optional<long> sampleRate;
    std::optional<long> channels;
    std::string frameRate;

    std::optional<std::string> muxer;  // -of as given
    std::string mpegFormat = "mpeg2";  // MEncoder's default -mpegopts format
    std::optional<long> mpegMuxKbit;
    std::optional<std::string> mpegAspect;
    std::optional<std::string> lavfFormat;
};

std::string ParseLavcopts(std::string_view text, Settings* s) {
    for (const SubOption& o : ParseSubOptions(text)) {
        const std::string bad = "bad value for -lavcopts " + o.key + ": " + o.value.value_or("");
        if (o.key == "vcodec" || o.key == "acodec") {
            if (!o.value) {
                return "-lavcopts " + o.key + " needs a value";
            }
            const bool video = o.key == "vcodec";
            const std::optional<std::string> encoder =
                video ? VideoEncoder(*o.value) : AudioEncoder(*o.value);
            if (!encoder) {
                return "unknown -lavcopts " + o.key + ": " + *o.value;
            }
            (video ? s->lavcVideoEncoder : s->lavcAudioEncoder) = *encoder;
        } else if (o.key == "vbitrate" || o.key == "abitrate") {
            const std::optional<long> v = o.value ? ParseInt(*o.value) : std::nullopt;
            if (!v || *v <= 0) {
                return bad;
            }
            if (o.key == "vbitrate") {
                s->lavcVideoBitrate = VideoBitrate(*v);
            } else {
                s->lavcAudioKbit = *v;
            }
        } else if (o.key == "aspect") {
            // An empty value is what a blank "Auto" placeholder leaves: keep the source's.
            if (o.value && o.value->empty()) {
                s->lavcAspect.reset();
                continue;
            }
            const std::optional<std::string> aspect =
                o.value ? ParseAspect(*o.value) : std::nullopt;
            if (!aspect) {
                return bad;
            }
            s->lavcAspect = aspect;
        } else if (o.key == "vhq") {
            s->lavcVideo.Set("-mbd", "2");  // the old name for mbd=2
        } else if (o.key == "atag") {
            if (!o.value || o.value->empty() || o.value->size() > 4) {
                return bad;
            }
            s->audioTag = *o.value;
        } else {
            bool negated = false;
            const SubOptionRule* rule = FindRule(LavcVideoRules(), o.key, &negated);
            if (rule == nullptr) {
                return "unknown -lavcopts sub-option: " + o.key;
            }
            const std::string error =
                ApplyRule("-lavcopts", o, *rule, negated, &s->lavcVideo, nullptr);
            if (!error.empty()) {
                return error;
            }
        }
    }
    return "";
}

std::string ParseX264opts(std::string_view text, Settings* s) {
    for (const SubOption& o : ParseSubOptions(text)) {
        const std::string bad = "bad value for -x264encopts " + o.key + ": " + o.value.value_or("");
        if (o.key == "bitrate") {
            const std::optional<long> v = o.value ? ParseInt(*o.value) : std::nullopt;
            if (!v || *v <= 0) {
                return bad;
            }
            s->x264Video.Set("-b:v", Kbit(*v));
        } else if (o.key == "threads") {
            const bool isAuto = o.value && Lower(*o.value) == "auto";
            const std::optional<long> v = o.value && !isAuto ? ParseInt(*o.value) : std::nullopt;
            if (!isAuto && (!v || *v < 0)) {
                return bad;
            }
            s->x264Video.Set("-threads", isAuto ? "0" : std::to_string(*v));
        } else if (o.key == "pass") {
            return "unsupported -x264encopts sub-option: pass (one pass only)";
        } else {
            bool negated = false;
            const SubOptionRule* rule = FindRule(X264Rules(), o.key, &negated);
            if (rule == nullptr) {
                return "unknown -x264encopts sub-option: " + o.key;
            }
            const std::string error =
                ApplyRule("-x264encopts", o, *rule, negated, &s->x264Video, &s->x264Params);
            if (!error.empty()) {
                return error;
            }
        }
    }
    return "";
}

std::string ParseXvidopts(std::string_view text, Settings* s) {
    for (const SubOption& o : ParseSubOptions(text)) {
        const std::string bad = "bad value for -xvidencopts " + o.key + ": " + o.value.value_or("");
        if (o.key == "bitrate") {
            const std::optional<long> v = o.value ? ParseInt(*o.value) : std::nullopt;
            if (!v || *v <= 0) {
                return bad;
            }
            s->xvidVideo.Set("-b:v", VideoBitrate(*v));
        } else if (o.key == "aspect") {
            const std::optional<std::string> aspect =
                o.value ? ParseAspect(*o.value) : std::nullopt;
            if (!aspect) {
                return bad;
            }
            s->xvidAspect = aspect;
        } else if (o.key == "quant_type") {
            const std::string v = Lower(o.value.value_or(""));
            if (v != "h263" && v != "mpeg") {
                return bad;
            }
            s->xvidVideo.Set("-mpeg_quant", v == "mpeg" ? "1" : "0");
        } else {
            bool negated = false;
            const SubOptionRule* rule = FindRule(XvidRules(), o.key, &negated);
            if (rule == nullptr) {
                return "unknown -xvidencopts sub-option: " + o.key;
            }
            const std::string error =
                ApplyRule("-xvidencopts", o, *rule, negated, &s->xvidVideo, nullptr);
            if (!error.empty()) {
                return error;
            }
        }
    }
    return "";
}

std::string ParseLameopts(std::string_view text, Settings* s) {
    for (const SubOption& o : ParseSubOptions(text)) {
        const std::string bad = "bad value for -lameopts " + o.key + ": " + o.value.value_or("");
        const std::optional<long> n = o.value ? ParseInt(*o.value) : std::nullopt;
        if (o.key == "cbr" || o.key == "abr") {
            if (o.value) {
                return bad;
            }
            s->lameMethod = o.key == "cbr" ? Settings::Lame::Cbr : Settings::Lame::Abr;
        } else if (o.key == "vbr") {
            if (!n || *n < 0 || *n > 4) {
                return bad;
            }
            s->lameMethod = *n == 0   ? Settings::Lame::Cbr
                            : *n == 3 ? Settings::Lame::Abr
                                      : Settings::Lame::Vbr;
        } else if (o.key == "br") {
            if (!n || *n <= 0 || *n > 1024) {
                return bad;
            }
            s->lameKbit = *n;
        } else if (o.key == "q" || o.key == "aq") {
            if (!n || *n < 0 || *n > 9) {
                return bad;
            }
            if (o.key == "q") {
                s->lameQuality = std::to_string(*n);
            } else {
                s->lameAq = std::to_string(*n);
            }
        } else if (o.key == "mode") {
            if (!n || *n < 0 || *n > 3) {
                return bad;
            }
            s->lameMode = static_cast<int>(*n);
        } else if (o.key == "lowpassfreq") {
            if (!n || *n < 0) {
                return bad;
            }
            s->lameLowpass = *n;
        } else if (o.key == "preset") {
            const std::string v = Lower(o.value.value_or(""));
            const std::optional<long> kbit = ParseInt(v);
            if (v == "medium" || v == "standard" || v == "extreme") {
                s->lameMethod = Settings::Lame::Vbr;
                s->lameQuality = v == "medium" ? "4" : v == "standard" ? "2" : "0";
            } else if (v == "insane") {
                s->lameMethod = Settings::Lame::Cbr;
                s->lameKbit = 320;
            } else if (kbit && *kbit > 0 && *kbit <= 320) {
                s->lameMethod = Settings::Lame::Abr;
                s->lameKbit = *kbit;
            } else {
                return bad;
            }
        } else if (o.key == "fast" || o.key == "padding" || o.key == "highpassfreq") {
            // Speed and frame padding choices with no FFmpeg counterpart.
        } else {
            return "unknown -lameopts sub-option: " + o.key;
        }
    }
    return "";
}

std::string ParseFaacopts(std::string_view text, Settings* s) {
    for (const SubOption& o : ParseSubOptions(text)) {
        const std::string bad = "bad value for -faacopts " + o.key + ": " + o.value.value_or("");
        const std::optional<long> n = o.value ? ParseInt(*o.value) : std::nullopt;
        if (o.key == "br") {
            if (!n || *n <= 0) {
                return bad;
            }
            s->faacKbit = *n;
        } else if (o.key == "object") {
            if (!n || *n < 1 || *n > 4) {
                return bad;
            }
            // FFmpeg's encoder has no SSR profile; low complexity stands in for it.
            s->faacProfile = *n == 1 ? "aac_main" : *n == 4 ? "aac_ltp" : "aac_low";
        } else if (o.key == "mpeg") {
            if (!n || (*n != 2 && *n != 4)) {
                return bad;
            }
        } else if (o.key == "tns" || o.key == "raw") {
        } else {
            return "unknown -faacopts sub-option: " + o.key;
        }
    }
    return "";
}

std::string ParseMpegopts(std::string_view text, Settings* s) {
    static const std::set<std::string, std::less<>> kFormats = {"mpeg1", "mpeg2", "xvcd", "xsvcd",
                                                                "dvd",   "vcd",   "svcd"};
    for (const SubOption& o : ParseSubOptions(text)) {
        const std::string bad = "bad value for -mpegopts " + o.key + ": " + o.value.value_or("");
        if (o.key == "format") {
            const std::string v = Lower(o.value.value_or(""));
            if (kFormats.count(v) == 0) {
                return "unknown -mpegopts format: " + o.value.value_or("");
            }
            s->mpegFormat = v;
        } else if (o.key == "muxrate") {
            const std::optional<long> n = o.value ? ParseInt(*o.value) : std::nullopt;
            if (!n || *n <= 0) {
                return bad;
            }
            s->mpegMuxKbit = *n;
        } else if (o.key == "vaspect") {
            const std::optional<std::string> a = o.value ? ParseAspect(*o.value) : std::nullopt;
            if (!a) {
                return bad;
            }
            s->mpegAspect = a;
        } else if (o.key == "vbitrate" || o.key == "vframerate" || o.key == "vwidth" ||
                   o.key == "vheight" || o.key == "vdelay" || o.key == "adelay") {
            // Header patching the encoder already gets right.
            if (!o.value || !ParseNumber(*o.value)) {
                return bad;
            }
        } else if (o.key == "tsaf" || o.key == "skip_padding" || o.key == "interleaving2" ||
                   o.key == "drop" || o.key == "telecine" || o.key == "film2pal" ||
                   o.key == "noskip") {
            // Timestamp and padding tweaks of MEncoder's own muxer; FFmpeg's stamps every frame.
        } else {
            return "unknown -mpegopts sub-option: " + o.key;
        }
    }
    return "";
}

std::string ParseLavfopts(std::string_view text, Settings* s) {
    for (const SubOption& o : ParseSubOptions(text)) {
        if (o.key == "format") {
            const std::optional<std::string> m = LavfMuxer(o.value.value_or(""));
            if (!m) {
                return "unknown -lavfopts format: " + o.value.value_or("");
            }
            s->lavfFormat = *m;
        } else if (o.key == "delay" || o.key == "muxrate" || o.key == "preload" ||
                   o.key == "i_certify_that_my_video_stream_does_not_use_b_frames") {
        } else {
            return "unknown -lavfopts sub-option: " + o.key;
        }
    }
    return "";
}

// One scale dimension. MEncoder: >0 pixels, 0 the display size, -1 the original, -2/-3 from the
// other dimension by the display aspect. FFmpeg's own -1/-2 ignore the sample aspect, which
// overflows a following pad with anamorphic sources, so these use dar and stay even.
std::optional<std::string> ScaleDimension(long v, bool width) {
    if (v > 0) {
        return std::to_string(v);
    }
    if (v == 0) {
        return width ? "trunc(ih*dar/2)*2" : "ih";
    }
    if (v == -1) {
        return width ? "iw" : "ih";
    }
    if (v == -2 || v == -3) {
        return width ? "trunc(oh*dar/2)*2" : "trunc(ow/dar/2)*2";
    }
    return std::nullopt;
}

std::string ParseVideoFilters(std::string_view text, Settings* s) {
    s->videoFilters.clear();
    s->harddup = false;
    s->frameWidth = s->frameHeight = 0;
    bool sawScale = false;
    for (const std::string& item : Split(text, ',')) {
        if (item.empty()) {
            continue;
        }
        const std::size_t eq = item.find('=');
        const std::string name = Lower(item.substr(0, eq));
        const std::vector<std::string> params =
            eq == std::string::npos ? std::vector<std::string>{} : Split(item.substr(eq + 1), ':');
        const std::string bad = "bad value for -vf " + name + ": " +
                                (eq == std::string::npos ? "" : item.substr(eq + 1));
        // Numeric parameter i, or def when absent or empty.
        auto param = [&](std::size_t i, long def) -> std::optional<long> {
            if (i >= params.size() || params[i].empty()) {
                return def;
            }
            return ParseInt(params[i]);
        };
        if (name == "scale") {
            const std::optional<long> w = param(0, 0);
            const std::optional<long> h = param(1, 0);
            if (!w || !h) {
                return bad;
            }
            std::optional<std::string> fw = ScaleDimension(*w, true);
            std::optional<std::string> fh = ScaleDimension(*h, false);
            if (!fw || !fh) {
                return bad;
            }
            if (*w <= -2 && *h <= -2) {
                fw = "iw";  // neither dimension to derive from
                fh = "ih";
            }
            s->videoFilters.push_back("scale=" + *fw + ":" + *fh);
            if (!sawScale && *w > 0 && *h > 0) {
                s->frameWidth = static_cast<int>(*w);
                s->frameHeight = static_cast<int>(*h);
            }
            sawScale = true;
        } else if (name == "expand") {
            const std::optional<long> w = param(0, 0);
            const std::optional<long> h = param(1, 0);
            const std::optional<long> x = param(2, -1);
            const std::optional<long> y = param(3, -1);
            if (!w || !h || !x || !y || *x < -1 || *y < -1) {
                return bad;
            }
            // Negative sizes add to the original; a picture already larger is not cut.
            auto size = [](long v, const char* in) {
                if (v == 0) {
                    return std::string(in);
                }
                if (v < 0) {
                    return std::string(in) + "+" + std::to_string(-v);
                }
                return "max(" + std::string(in) + "\\," + std::to_string(v) + ")";
            };
            s->videoFilters.push_back("pad=" + size(*w, "iw") + ":" + size(*h, "ih") + ":" +
                                      (*x < 0 ? std::string("(ow-iw)/2") : std::to_string(*x)) +
                                      ":" +
                                      (*y < 0 ? std::string("(oh-ih)/2") : std::to_string(*y)));
        } else if (name == "crop") {
            const std::optional<long> w = param(0, -1);
            const std::optional<long> h = param(1, -1);
            const std::optional<long> x = param(2, -1);
            const std::optional<long> y = param(3, -1);
            if (!w || !h || !x || !y || *w < -1 || *h < -1 || *x < -1 || *y < -1 || *w == 0 ||
                *h == 0) {
                return bad;
            }
            std::string f = "crop=" + (*w < 0 ? std::string("iw") : std::to_string(*w)) + ":" +
                            (*h < 0 ? std::string("ih") : std::to_string(*h));
            f += ":" + (*x < 0 ? std::string("(iw-ow)/2") : std::to_string(*x));
            f += ":" + (*y < 0 ? std::string("(ih-oh)/2") : std::to_string(*y));
            s->videoFilters.push_back(f);
        } else if (name == "dsize") {
            if (params.size() == 1) {
                const std::optional<std::string> a = ParseAspect(params[0]);
                if (!a) {
                    return bad;
                }
                s->videoFilters.push_back("setdar=" + *a);
            } else {
                const std::optional<long> w = param(0, -1);
                const std::optional<long> h = param(1, -1);
                if (!w || !h || *w == 0 || *h == 0) {
                    return bad;
                }
                if (*w > 0 && *h > 0) {
                    s->videoFilters.push_back("setdar=" + std::to_string(*w) + "/" +
                                              std::to_string(*h));
                }
            }
        } else if (name == "harddup") {
            s->harddup = true;
        } else if (name == "softskip") {
        } else if (name == "yadif" || name == "lavcdeint") {
            const std::optional<long> mode = param(0, 0);
            if (!mode || *mode < 0 || *mode > 3) {
                return bad;
            }
            s->videoFilters.push_back(*mode == 0 ? "yadif" : "yadif=" + std::to_string(*mode));
        } else if (name == "hqdn3d" || name == "denoise3d") {
            std::vector<std::string> values;
            for (std::size_t i = 0; i < params.size() && i < 4; ++i) {
                if (!ParseNumber(params[i])) {
                    return bad;
                }
                values.push_back(params[i]);
            }
            s->videoFilters.push_back(values.empty() ? "hqdn3d" : "hqdn3d=" + Join(values, ":"));
        } else if (name == "flip") {
            s->videoFilters.push_back("vflip");
        } else if (name == "mirror") {
            s->videoFilters.push_back("hflip");
        } else {
            return "unknown -vf filter: " + name;
        }
    }
    return "";
}

std::string ParseAudioFilters(std::string_view text, Settings* s) {
    s->audioFilters.clear();
    for (const std::string& item : Split(text, ',')) {
        if (item.empty()) {
            continue;
        }
        const std::size_t eq = item.find('=');
        const std::string name = Lower(item.substr(0, eq));
        const std::vector<std::string> params =
            eq == std::string::npos ? std::vector<std::string>{} : Split(item.substr(eq + 1), ':');
        const std::string first = params.empty() ? "" : params[0];
        const std::string bad = "bad value for -af " + name + ": " + first;
        if (name == "volume") {
            // Decibels; 0 leaves the sound alone. The soft-clip parameter has no counterpart.
            const std::optional<double> db = first.empty() ? 0.0 : ParseNumber(first);
            if (!db || *db < -200 || *db > 60) {
                return bad;
            }
            if (*db != 0) {
                s->audioFilters.push_back("volume=" + FormatNumber(*db) + "dB");
            }
        } else if (name == "resample" || name == "lavcresample") {
            const std::optional<long> rate = ParseInt(first);
            if (!rate || *rate <= 0) {
                return bad;
            }
            s->audioFilters.push_back("aresample=" + std::to_string(*rate));
        } else {
            return "unknown -af filter: " + name;
        }
    }
    return "";
}

// Puts the settings into the request in FFmpeg terms.
void Finish(const Settings& s, EngineRequest* r) {
    r->copyVideo = s.ovc == "copy";
    r->copyAudio = s.oac == "copy";

    // The muxer first: the fourcc only means something in AVI.
    std::string container;
    if (!s.muxer) {
        // MEncoder writes AVI without -of; an output named for another container wants that one.
        container = MuxerForFile(r->output).value_or("avi");
    } else if (*s.muxer == "avi") {
        container = "avi";
    } else if (*s.muxer == "mpeg") {
        static const std::map<std::string, std::string, std::less<>> kMpeg = {
            {"mpeg1", "mpeg"}, {"mpeg2", "vob"}, {"xvcd", "vcd"}, {"vcd", "vcd"},
            {"xsvcd", "svcd"}, {"svcd", "svcd"}, {"dvd", "dvd"}};
        container = kMpeg.at(s.mpegFormat);
    } else if (*s.muxer == "lavf") {
        container = s.lavfFormat ? *s.lavfFormat : MuxerForFile(r->output).value_or("");
    } else if (*s.muxer != "rawvideo" && *s.muxer != "rawaudio") {
        // Not a muxer of MEncoder's ("-of xxxx"): the output's extension decides.
        container = MuxerForFile(r->output).value_or("");
    }

    OptionList video;
    std::string videoEncoder;
    if (s.ovc == "lavc") {
        videoEncoder = s.lavcVideoEncoder;
        video.Set("-c:v", videoEncoder);
        if (!s.lavcVideo.Find("-q:v")) {
            video.Set("-b:v", s.lavcVideoBitrate.value_or("800k"));  // MEncoder's default
        }
        video.Merge(s.lavcVideo);
    } else if (s.ovc == "x264") {
        videoEncoder = "libx264";
        video.Set("-c:v", videoEncoder);
        video.Merge(s.x264Video);
    } else if (s.ovc == "xvid") {
        // Debian's FFmpeg has libxvid; the native mpeg4 encoder would be the other choice.
        videoEncoder = "libxvid";
        video.Set("-c:v", videoEncoder);
        video.Merge(s.xvidVideo);
    }
    if (!s.x264Params.empty() && videoEncoder == "libx264") {
        std::vector<std::string> pairs;
        for (const auto& [k, v] : s.x264Params) {
            pairs.push_back(k + "=" + v);
        }
        video.Set("-x264-params", Join(pairs, ":"));
    }
    const std::optional<std::string> aspect = s.ovc == "lavc"   ? s.lavcAspect
                                              : s.ovc == "xvid" ? s.xvidAspect
                                                                : std::nullopt;
    const bool mpegMuxer = s.muxer && *s.muxer == "mpeg";
    if (aspect || (mpegMuxer && s.mpegAspect)) {
        video.Set("-aspect", aspect ? *aspect : *s.mpegAspect);
    }
    const std::string fourcc = !s.fourcc.empty() ? s.fourcc : s.ovc == "xvid" ? "XVID" : "";
    OptionList tag;  // also retags a copied stream, as MEncoder does
    if (!fourcc.empty() && container == "avi") {
        tag.Set("-vtag", fourcc);
    }
    if (s.harddup) {
        video.Set("-fps_mode", "cfr");
    }

    OptionList audio;
    std::string audioEncoder;
    if (s.oac == "mp3lame") {
        audioEncoder = "libmp3lame";
        audio.Set("-c:a", audioEncoder);
        if (s.lameMethod == Settings::Lame::Vbr) {
            audio.Set("-q:a", s.lameQuality);
        } else {
            if (s.lameMethod == Settings::Lame::Abr) {
                audio.Set("-abr", "1");
            }
            audio.Set("-b:a", Kbit(s.lameKbit));
        }
        if (s.lameAq) {
            audio.Set("-compression_level", *s.lameAq);
        }
        if (s.lameLowpass) {
            audio.Set("-cutoff", std::to_string(*s.lameLowpass));
        }
        if (s.lameMode == 0 || s.lameMode == 2) {
            audio.Set("-joint_stereo", "0");  // stereo; FFmpeg offers no dual channel
        } else if (s.lameMode == 1) {
            audio.Set("-joint_stereo", "1");
        }
    } else if (s.oac == "lavc") {
        audioEncoder = s.lavcAudioEncoder;
        audio.Set("-c:a", audioEncoder);
        if (!audioEncoder.starts_with("pcm_") && audioEncoder != "flac") {  // no bitrate
            audio.Set("-b:a", Kbit(s.lavcAudioKbit));
        }
    } else if (s.oac == "faac") {
        audioEncoder = "aac";
        audio.Set("-c:a", audioEncoder);
        if (s.faacKbit) {
            audio.Set("-b:a", Kbit(*s.faacKbit));
        }
        if (s.faacProfile) {
            audio.Set("-profile:a", *s.faacProfile);
        }
    } else if (s.oac == "pcm") {
        audioEncoder = "pcm_s16le";
        audio.Set("-c:a", audioEncoder);
    } else if (s.oac == "twolame" || s.oac == "toolame") {
        audioEncoder = "mp2";
        audio.Set("-c:a", audioEncoder);
    }
    if (s.audioTag && container == "avi") {
        audio.Set("-tag:a", *s.audioTag);
    }
    if (s.sampleRate) {
        audio.Set("-ar", std::to_string(*s.sampleRate));
    }
    if (s.lameMode == 3 && s.oac == "mp3lame") {
        audio.Set("-ac", "1");  // lame's mono mode downmixes
    } else if (s.channels) {
        audio.Set("-ac", std::to_string(*s.channels));
    }

    if (s.muxer && *s.muxer == "rawvideo") {
        static const std::map<std::string, std::string, std::less<>> kRaw = {
            {"libx264", "h264"},
            {"mpeg4", "m4v"},
            {"libxvid", "m4v"},
            {"mpeg1video", "mpeg1video"},
            {"mpeg2video", "mpeg2video"},
            {"h263", "h263"},
            {"h263p", "h263"},
            {"mjpeg", "mjpeg"}};
        const auto it = kRaw.find(videoEncoder);
        container = it != kRaw.end() ? it->second : "rawvideo";
    } else if (s.muxer && *s.muxer == "rawaudio") {
        static const std::map<std::string, std::string, std::less<>> kRaw = {
            {"libmp3lame", "mp3"}, {"mp2", "mp2"},         {"ac3", "ac3"},
            {"aac", "adts"},       {"pcm_s16le", "s16le"}, {"flac", "flac"}};
        const auto it = kRaw.find(audioEncoder);
        container = it != kRaw.end() ? it->second : MuxerForFile(r->output).value_or("");
    }

    OptionList mux;
    if (container == "vcd" || container == "svcd") {
        // Video CD sectors carry 2324-byte packs; the authoring tool insists on them.
        mux.Set("-packetsize", "2324");
    }
    if (container == "vcd") {
        // The clock starts late enough for the first packs, as players of the disc expect.
        mux.Set("-muxpreload", "0.44");
    }
    if (mpegMuxer && s.mpegMuxKbit) {
        mux.Set("-muxrate", std::to_string(*s.mpegMuxKbit * 1000));
    } else if (container == "vcd") {
        // A standard VCD's rates fit the fixed 75 sectors per second players expect.
        const std::string* rate = video.Find("-maxrate");
        const std::string* b = video.Find("-b:v");
        const std::string* vr = rate != nullptr ? rate : b;
        const std::optional<long> vk = vr != nullptr && vr->ends_with("k")
                                           ? ParseInt(vr->substr(0, vr->size() - 1))
                                           : std::nullopt;
        const std::string* ab = audio.Find("-b:a");
        const std::optional<long> ak = ab != nullptr && ab->ends_with("k")
                                           ? ParseInt(ab->substr(0, ab->size() - 1))
                                           : std::nullopt;
        if (vk && ak && *vk <= 1150 && *ak <= 224) {
            mux.Set("-muxrate", "1411200");
        }
    }

    r->container = container;
    r->ffmpegOutputOptions.clear();
    tag.AppendTo(&r->ffmpegOutputOptions);
    if (!r->copyVideo) {
        video.AppendTo(&r->ffmpegOutputOptions);
        r->videoFilters = s.videoFilters;
        r->frameRate = s.frameRate;
        r->frameWidth = s.frameWidth;
        r->frameHeight = s.frameHeight;
    }
    if (!r->copyAudio) {
        audio.AppendTo(&r->ffmpegOutputOptions);
        r->audioFilters = s.audioFilters;
    }
    mux.AppendTo(&r->ffmpegOutputOptions);
}

// ---------------------------------------------------------------------------------------------
// The command line proper.

const std::set<std::string, std::less<>>& ValueOptions() {
    static const std::set<std::string, std::less<>> options = {
        "-sfm",      "-o",       "-ss",       "-endpos",      "-aid",         "-sid",
        "-sub",      "-subcp",   "-font",     "-subpos",      "-subwidth",    "-subfont-text-scale",
        "-ovc",      "-oac",     "-lavcopts", "-x264encopts", "-xvidencopts", "-lameopts",
        "-faacopts", "-ffourcc", "-vf",       "-af",          "-srate",       "-channels",
        "-ofps",     "-of",      "-mpegopts", "-lavfopts"};
    return options;
}

const std::set<std::string, std::less<>>& FlagOptions() {
    static const std::set<std::string, std::less<>> options = {
        "-idx", "-noodml", "-quiet", "-really-quiet", "-forceidx", "-noskip"};
    return options;
}

bool IsKnownOption(std::string_view a) {
    return ValueOptions().count(a) != 0 || FlagOptions().count(a) != 0;
}

// "-word" with nothing a file name would hold: a mistyped or unsupported option. Anything else
// is a name, however it begins.
bool LooksLikeOption(std::string_view a) {
    if (a.size() < 2 || a[0] != '-' ||
        !((a[1] >= 'a' && a[1] <= 'z') || (a[1] >= 'A' && a[1] <= 'Z'))) {
        return false;
    }
    return std::all_of(a.begin() + 1, a.end(), [](char c) {
        return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
               c == '-' || c == '_';
    });
}

}  // namespace

bool ParseEngineArguments(const std::vector<std::string>& args, EngineRequest* request,
                          std::string* error) {
    EngineRequest r;
    Settings s;
    EngineRequest::Subtitle subtitle;
    bool haveSubtitleFile = false;
    std::vector<std::string> before;
    std::vector<std::string> after;
    bool sawOutput = false;

    auto fail = [&](std::string message) {
        *error = std::move(message);
        return false;
    };

    for (std::size_t i = 0; i < args.size(); ++i) {
        const std::string& a = args[i];
        if (FlagOptions().count(a) != 0) {
            continue;
        }
        if (ValueOptions().count(a) == 0) {
            if (LooksLikeOption(a)) {
                return fail("unknown option " + a);
            }
            (sawOutput ? after : before).push_back(a);
            continue;
        }
        if (i + 1 >= args.size() || IsKnownOption(args[i + 1])) {
            return fail(a + " needs a value");
        }
        const std::string& v = args[++i];
        const std::string bad = "bad value for " + a + ": " + v;
        std::string problem;
        if (a == "-sfm") {
            r.blockName = v;
        } else if (a == "-o") {
            r.output = v;
            sawOutput = true;
        } else if (a == "-ss" || a == "-endpos") {
            const std::optional<double> t = ParseTime(v);
            if (!t) {
                return fail(bad);
            }
            (a == "-ss" ? r.start : r.length) = *t;
        } else if (a == "-aid" || a == "-sid") {
            const std::optional<long> n = ParseInt(v);
            if (!n || *n < 0 || *n > 1000) {
                return fail(bad);
            }
            (a == "-aid" ? r.audioTrack : r.subtitleTrack) = static_cast<int>(*n);
        } else if (a == "-sub") {
            subtitle.file = v;
            haveSubtitleFile = !v.empty();
        } else if (a == "-subcp") {
            // "enca:<language>:<fallback>" asks for detection; FFmpeg has none, so the fallback.
            std::string cp = v;
            if (Lower(cp).starts_with("enca:")) {
                const std::vector<std::string> parts = Split(cp, ':');
                cp = parts.size() >= 3 ? parts.back() : "";
            }
            subtitle.codePage = cp;
        } else if (a == "-font") {
            subtitle.font = v;
        } else if (a == "-subpos" || a == "-subwidth") {
            const std::optional<long> n = ParseInt(v);
            const long low = a == "-subpos" ? 0 : 10;
            if (!n || *n < low || *n > 100) {
                return fail(bad);
            }
            (a == "-subpos" ? subtitle.position : subtitle.width) = static_cast<int>(*n);
        } else if (a == "-subfont-text-scale") {
            const std::optional<double> n = ParseNumber(v);
            if (!n || *n < 0 || *n > 100) {
                return fail(bad);
            }
            subtitle.textScale = *n;
        } else if (a == "-ovc") {
            const std::string c = Lower(v);
            if (c != "lavc" && c != "x264" && c != "xvid" && c != "copy") {
                return fail("unknown -ovc encoder: " + v);
            }
            s.ovc = c;
        } else if (a == "-oac") {
            const std::string c = Lower(v);
            if (c != "mp3lame" && c != "lavc" && c != "copy" && c != "faac" && c != "pcm" &&
                c != "twolame" && c != "toolame") {
                return fail("unknown -oac encoder: " + v);
            }
            s.oac = c;
        } else if (a == "-lavcopts") {
            problem = ParseLavcopts(v, &s);
        } else if (a == "-x264encopts") {
            problem = ParseX264opts(v, &s);
        } else if (a == "-xvidencopts") {
            problem = ParseXvidopts(v, &s);
        } else if (a == "-lameopts") {
            problem = ParseLameopts(v, &s);
        } else if (a == "-faacopts") {
            problem = ParseFaacopts(v, &s);
        } else if (a == "-mpegopts") {
            problem = ParseMpegopts(v, &s);
        } else if (a == "-lavfopts") {
            problem = ParseLavfopts(v, &s);
        } else if (a == "-ffourcc") {
            if (v.empty() || v.size() > 4) {
                return fail(bad);
            }
            s.fourcc = v;
        } else if (a == "-vf") {
            problem = ParseVideoFilters(v, &s);
        } else if (a == "-af") {
            problem = ParseAudioFilters(v, &s);
        } else if (a == "-srate" || a == "-channels") {
            const std::optional<long> n = ParseInt(v);
            const long high = a == "-srate" ? 768000 : 8;
            if (!n || *n <= 0 || *n > high) {
                return fail(bad);
            }
            (a == "-srate" ? s.sampleRate : s.channels) = *n;
        } else if (a == "-ofps") {
            const std::optional<std::string> rate = ParseFrameRate(v);
            if (!rate) {
                return fail(bad);
            }
            s.frameRate = *rate;
        } else if (a == "-of") {
            s.muxer = Lower(v);
        }
        if (!problem.empty()) {
            return fail(problem);
        }
    }

    if (before.empty() && after.empty()) {
        return fail("no input file");
    }
    if (after.empty() && before.size() > 1) {
        return fail("more than one input: " + before[1]);
    }
    r.inputs = before;
    r.inputs.insert(r.inputs.end(), after.begin(), after.end());
    if (haveSubtitleFile || r.subtitleTrack >= 0) {
        if (!haveSubtitleFile) {
            subtitle.file.clear();
        }
        r.subtitle = subtitle;
    }
    Finish(s, &r);
    *request = std::move(r);
    return true;
}

std::string EscapeFilterValue(std::string_view value) {
    // Both levels trim unescaped blanks at a token's ends, so those are escaped too.
    auto level = [](std::string_view in, std::string_view escaped) {
        std::string out;
        for (std::size_t i = 0; i < in.size(); ++i) {
            const char c = in[i];
            const bool edgeBlank =
                (i == 0 || i + 1 == in.size()) && (c == ' ' || c == '\t' || c == '\n' || c == '\r');
            if (escaped.find(c) != std::string_view::npos || edgeBlank) {
                out += '\\';
            }
            out += c;
        }
        return out;
    };
    return level(level(value, "\\':"), "\\'[],;");
}

std::string ConcatListText(const std::vector<std::string>& inputs) {
    std::string text = "ffconcat version 1.0\n";
    for (const std::string& input : inputs) {
        if (input.find_first_of("\r\n") != std::string::npos) {
            return "";
        }
        std::error_code ec;
        std::string path = std::filesystem::absolute(input, ec).string();
        if (ec) {
            path = input;
        }
        // Inside single quotes only the quote needs care: close, escape it, reopen.
        std::string quoted = "'";
        for (char c : path) {
            quoted += c == '\'' ? std::string("'\\''") : std::string(1, c);
        }
        text += "file " + quoted + "'\n";
    }
    return text;
}

namespace {

// A name FFmpeg can never take for an option or a protocol.
std::string FfmpegName(const std::string& name) {
    if (name.empty() || name.front() == '/') {
        return name;
    }
    return "./" + name;
}

uint32_t ReadBig(const std::string& data, std::size_t at, int bytes) {
    uint32_t v = 0;
    for (int i = 0; i < bytes; ++i) {
        v = (v << 8) | static_cast<unsigned char>(data[at + i]);
    }
    return v;
}

// The family name from a TrueType/OpenType file's name table (libass matches FontName against
// it), or "" when the file is not one.
std::string FontFamily(const std::string& path) {
    // A pipe or device named as the font would block the run or never end.
    if (!IsRegularFile(path)) {
        return "";
    }
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        return "";
    }
    auto read = [&](std::size_t offset, std::size_t length) {
        std::string data(length, '\0');
        in.clear();
        in.seekg(static_cast<std::streamoff>(offset));
        in.read(data.data(), static_cast<std::streamsize>(length));
        data.resize(static_cast<std::size_t>(in.gcount()));
        return data;
    };
    std::string header = read(0, 12);
    std::size_t base = 0;
    if (header.size() == 12 && header.compare(0, 4, "ttcf") == 0) {
        const std::string first = read(12, 4);
        if (first.size() != 4) {
            return "";
        }
        base = ReadBig(first, 0, 4);
        header = read(base, 12);
    }
    if (header.size() != 12) {
        return "";
    }
    const uint32_t tables = ReadBig(header, 4, 2);
    const std::string directory = read(base + 12, tables * 16);
    if (directory.size() != tables * 16) {
        return "";
    }
    std::string names;
    for (uint32_t t = 0; t < tables; ++t) {
        if (directory.compare(t * 16, 4, "name") == 0) {
            const uint32_t length = ReadBig(directory, t * 16 + 12, 4);
            names = read(ReadBig(directory, t * 16 + 8, 4), std::min<uint32_t>(length, 1 << 20));
            break;
        }
    }
    if (names.size() < 6) {
        return "";
    }
    const uint32_t count = ReadBig(names, 2, 2);
    const uint32_t storage = ReadBig(names, 4, 2);
    std::string best;
    int bestRank = 0;
    for (uint32_t i = 0; i < count && 6 + (i + 1) * 12 <= names.size(); ++i) {
        const std::size_t rec = 6 + i * 12;
        const uint32_t platform = ReadBig(names, rec, 2);
        const uint32_t language = ReadBig(names, rec + 4, 2);
        const uint32_t nameId = ReadBig(names, rec + 6, 2);
        const uint32_t length = ReadBig(names, rec + 8, 2);
        const std::size_t at = storage + ReadBig(names, rec + 10, 2);
        if (nameId != 1 || at + length > names.size()) {
            continue;
        }
        const bool utf16 = platform == 0 || platform == 3;
        const int rank = platform == 3 && language == 0x409 ? 3 : utf16 ? 2 : 1;
        if (rank <= bestRank) {
            continue;
        }
        std::string text;
        if (utf16) {
            for (std::size_t k = 0; k + 1 < length; k += 2) {
                uint32_t cp = ReadBig(names, at + k, 2);
                if (cp >= 0xD800 && cp < 0xDC00 && k + 3 < length) {
                    const uint32_t low = ReadBig(names, at + k + 2, 2);
                    cp = 0x10000 + ((cp - 0xD800) << 10) + (low - 0xDC00);
                    k += 2;
                }
                if (cp < 0x80) {
                    text += static_cast<char>(cp);
                } else if (cp < 0x800) {
                    text += static_cast<char>(0xC0 | (cp >> 6));
                    text += static_cast<char>(0x80 | (cp & 0x3F));
                } else if (cp < 0x10000) {
                    text += static_cast<char>(0xE0 | (cp >> 12));
                    text += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
                    text += static_cast<char>(0x80 | (cp & 0x3F));
                } else {
                    text += static_cast<char>(0xF0 | (cp >> 18));
                    text += static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
                    text += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
                    text += static_cast<char>(0x80 | (cp & 0x3F));
                }
            }
        } else {
            for (std::size_t k = 0; k < length; ++k) {
                const char c = names[at + k];
                if (static_cast<unsigned char>(c) < 0x80) {
                    text += c;
                }
            }
        }
        best = text;
        bestRank = rank;
    }
    // force_style separates its fields with commas.
    std::erase_if(best, [](char c) { return c == ',' || static_cast<unsigned char>(c) < 0x20; });
    return best;
}

// libass draws text subtitles on a 384x288 canvas. MEncoder's text scale is a percentage of the
// picture diagonal, 480 canvas lines for a 4:3 picture; subpos puts the text's bottom at that
// percentage of the height; subwidth is the share of the width the text may use.
std::string SubtitleFilter(const EngineRequest::Subtitle& sub, const std::string& file, int track) {
    std::string f = "subtitles=filename=" + EscapeFilterValue(file);
    if (track >= 0) {
        f += ":si=" + std::to_string(track);
    }
    if (!sub.file.empty() && !sub.codePage.empty()) {
        f += ":charenc=" + EscapeFilterValue(sub.codePage);
    }
    std::vector<std::string> style;
    if (!sub.font.empty()) {
        std::string folder = std::filesystem::path(sub.font).parent_path().string();
        f += ":fontsdir=" + EscapeFilterValue(FfmpegName(folder.empty() ? "." : folder));
        const std::string family = FontFamily(sub.font);
        if (!family.empty()) {
            style.push_back("FontName=" + family);
        }
    }
    const long size = std::max(1L, std::lround(sub.textScale * 4.8));
    const long marginV =
        std::min(std::lround((100 - sub.position) * 2.88), std::max(0L, 288 - size));
    const long marginH = std::lround((100 - sub.width) * 1.92);
    style.push_back("Fontsize=" + std::to_string(size));
    style.push_back("MarginV=" + std::to_string(marginV));
    style.push_back("MarginL=" + std::to_string(marginH));
    style.push_back("MarginR=" + std::to_string(marginH));
    f += ":force_style=" + EscapeFilterValue(Join(style, ","));
    return f;
}

}  // namespace

std::vector<std::string> BuildFfmpegCommand(const EngineRequest& request,
                                            const std::vector<std::string>& givenInputs,
                                            const std::string& outputPath,
                                            const std::string& inputFormat) {
    const std::vector<std::string>& inputs = givenInputs.empty() ? request.inputs : givenInputs;
    std::vector<std::string> cmd = {"ffmpeg",    "-hide_banner", "-nostdin", "-y",
                                    "-progress", "pipe:1",       "-nostats"};
    const bool join = request.inputs.size() > 1;
    const bool concatDemuxer = join && request.copyVideo && request.copyAudio;
    const bool concatFilter = join && !concatDemuxer;
    const bool videoOnly = VideoOnlyMuxer(request.container);
    const bool audioOnly = AudioOnlyMuxer(request.container);
    const int audioTrack = std::max(0, request.audioTrack);

    auto trim = [&] {
        if (request.start) {
            cmd.insert(cmd.end(), {"-ss", FormatNumber(*request.start)});
        }
        if (request.length) {
            cmd.insert(cmd.end(), {"-t", FormatNumber(*request.length)});
        }
    };
    auto append = [&](const std::vector<std::string>& more) {
        cmd.insert(cmd.end(), more.begin(), more.end());
    };

    // Input seeking: exact when decoding, and the only clean start when copying.
    if (!concatFilter) {
        trim();
    }
    if (concatDemuxer) {
        append({"-f", "concat", "-safe", "0", "-i", FfmpegName(inputs.at(0))});
    } else if (concatFilter) {
        for (const std::string& input : inputs) {
            append({"-i", FfmpegName(input)});
        }
    } else if (!inputFormat.empty()) {
        append({"-f", inputFormat, "-i", "pipe:0"});
    } else {
        append({"-i", FfmpegName(inputs.at(0))});
    }

    const std::string audioLabel = ":a:" + std::to_string(audioTrack);
    if (concatFilter) {
        std::vector<std::string> graph;
        std::string segments;
        const std::size_t n = inputs.size();
        if (request.frameWidth > 0 && request.frameHeight > 0) {
            const std::string size =
                std::to_string(request.frameWidth) + ":" + std::to_string(request.frameHeight);
            for (std::size_t k = 0; k < n; ++k) {
                const std::string i = std::to_string(k);
                graph.push_back("[" + i + ":v:0]scale=" + size + ",setsar=1[v" + i + "]");
                segments += "[v" + i + "][" + i + audioLabel + "]";
            }
        } else {
            // No size to aim at: the first input's, in square pixels, for all of them.
            graph.push_back("[0:v:0]scale=trunc(iw*sar/2)*2:ih,setsar=1[r0]");
            for (std::size_t k = 1; k < n; ++k) {
                const std::string i = std::to_string(k);
                const std::string prev = std::to_string(k - 1);
                graph.push_back("[" + i + ":v:0][r" + prev + "]scale2ref[s" + i + "][r" + i + "]");
                graph.push_back("[s" + i + "]setsar=1[v" + i + "]");
            }
            for (std::size_t k = 0; k < n; ++k) {
                const std::string i = std::to_string(k);
                segments += (k == 0 ? "[r" + std::to_string(n - 1) + "]" : "[v" + i + "]") + "[" +
                            i + audioLabel + "]";
            }
        }
        graph.push_back(segments + "concat=n=" + std::to_string(n) + ":v=1:a=1[cv][ca]");
        std::string videoOut = "[cv]";
        std::string audioOut = "[ca]";
        if (!request.videoFilters.empty()) {
            graph.push_back("[cv]" + Join(request.videoFilters, ",") + "[vout]");
            videoOut = "[vout]";
        }
        if (!request.audioFilters.empty()) {
            graph.push_back("[ca]" + Join(request.audioFilters, ",") + "[aout]");
            audioOut = "[aout]";
        }
        append({"-filter_complex", Join(graph, ";"), "-map", videoOut, "-map", audioOut});
        trim();  // on the joined timeline
    } else {
        if (!audioOnly) {
            append({"-map", "0:v:0?"});
        }
        if (!videoOnly) {
            append({"-map", "0" + audioLabel + "?"});
        }
        if (request.copyVideo && request.copyAudio && !audioOnly && !videoOnly) {
            append({"-map", "0:s?", "-map", "0:t?", "-c:s", "copy"});
        }
    }

    if (request.copyVideo && !concatFilter) {
        append({"-c:v", "copy"});
    }
    if (request.copyAudio && !concatFilter) {
        append({"-c:a", "copy"});
    }
    append(request.ffmpegOutputOptions);
    if (!request.copyVideo && !request.frameRate.empty() && !audioOnly) {
        append({"-r", request.frameRate});
    }

    if (!concatFilter) {
        std::vector<std::string> video =
            request.copyVideo ? std::vector<std::string>{} : request.videoFilters;
        if (!request.copyVideo && request.subtitle) {
            const EngineRequest::Subtitle& sub = *request.subtitle;
            const bool external = !sub.file.empty();
            const std::string source = inputFormat.empty() || request.inputs.empty()
                                           ? inputs.at(0)
                                           : request.inputs.front();
            if (external || request.subtitleTrack >= 0) {
                // Input seeking restarts the clock at 0; the subtitles keep the source's.
                const bool shifted = request.start && *request.start > 0;
                if (shifted) {
                    video.push_back("setpts=PTS+" + FormatNumber(*request.start) + "/TB");
                }
                video.push_back(SubtitleFilter(sub, FfmpegName(external ? sub.file : source),
                                               external ? -1 : request.subtitleTrack));
                if (shifted) {
                    video.push_back("setpts=PTS-STARTPTS");
                }
            }
        }
        if (!video.empty() && !audioOnly) {
            append({"-vf", Join(video, ",")});
        }
        if (!request.copyAudio && !request.audioFilters.empty() && !videoOnly) {
            append({"-af", Join(request.audioFilters, ",")});
        }
    }
    if (videoOnly) {
        append({"-an"});
    }
    if (!request.container.empty()) {
        append({"-f", request.container});
    }
    cmd.push_back(FfmpegName(outputPath));
    return cmd;
}
