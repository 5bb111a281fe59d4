#include "SubOptionLists.h"

#include <set>

#include "ArgumentValues.h"
#include "EncoderTables.h"
#include "SubOptionRules.h"

std::string ParseLavcopts(std::string_view text, EncodingSettings* s) {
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

std::string ParseX264opts(std::string_view text, EncodingSettings* s) {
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

std::string ParseXvidopts(std::string_view text, EncodingSettings* s) {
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

std::string ParseLameopts(std::string_view text, EncodingSettings* s) {
    for (const SubOption& o : ParseSubOptions(text)) {
        const std::string bad = "bad value for -lameopts " + o.key + ": " + o.value.value_or("");
        const std::optional<long> n = o.value ? ParseInt(*o.value) : std::nullopt;
        if (o.key == "cbr" || o.key == "abr") {
            if (o.value) {
                return bad;
            }
            s->lameMethod =
                o.key == "cbr" ? EncodingSettings::Lame::Cbr : EncodingSettings::Lame::Abr;
        } else if (o.key == "vbr") {
            if (!n || *n < 0 || *n > 4) {
                return bad;
            }
            s->lameMethod = *n == 0   ? EncodingSettings::Lame::Cbr
                            : *n == 3 ? EncodingSettings::Lame::Abr
                                      : EncodingSettings::Lame::Vbr;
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
                s->lameMethod = EncodingSettings::Lame::Vbr;
                s->lameQuality = v == "medium" ? "4" : v == "standard" ? "2" : "0";
            } else if (v == "insane") {
                s->lameMethod = EncodingSettings::Lame::Cbr;
                s->lameKbit = 320;
            } else if (kbit && *kbit > 0 && *kbit <= 320) {
                s->lameMethod = EncodingSettings::Lame::Abr;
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

std::string ParseFaacopts(std::string_view text, EncodingSettings* s) {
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

std::string ParseMpegopts(std::string_view text, EncodingSettings* s) {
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

std::string ParseLavfopts(std::string_view text, EncodingSettings* s) {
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
