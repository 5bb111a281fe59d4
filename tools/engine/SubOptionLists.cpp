/*
 * Defines which sub-options each MEncoder list accepts and what each one turns into. Keys that
 * need their own conversion or range check have a reader function here; the others are table rows
 * that name a value kind and an FFmpeg or x264 target. FindSubOptionList hands out one list, and
 * ReadSubOptions then looks up each key among the readers first and the rules second. Every reader
 * checks before it stores, so a refused value leaves the settings as they were, and it returns an
 * empty string for success or the error text.
 */
#include "SubOptionLists.h"

#include <limits>
#include <optional>
#include <set>
#include <string>
#include <type_traits>
#include <vector>

#include "ArgumentValues.h"
#include "EncoderTables.h"
#include "SubOptionRules.h"

namespace {

using Lame = EncodingSettings::Lame;

// A key without a value and a value that does not parse both come back as nullopt, so the readers
// need a single test for the two.
std::optional<long> IntValue(const SubOption& o) {
    return o.value ? ParseInt(*o.value) : std::nullopt;
}

// A whole number from low to high, stored as it is.
template <auto field, long low, long high = std::numeric_limits<long>::max()>
std::string WholeNumber(const SubOption& o, const std::string& bad, EncodingSettings* s) {
    // Both limits are inclusive. With low 1 and high 1024, as for the "br" key of -lameopts, 1 and
    // 1024 are stored while 0, 1025 and a missing value return the error text.
    const std::optional<long> n = IntValue(o);
    if (!n || *n < low || *n > high) {
        return bad;
    }
    using Field = std::remove_cvref_t<decltype(s->*field)>;
    // The target type is taken from the member itself, so the same template serves settings fields
    // of different types.
    s->*field = static_cast<Field>(*n);
    return "";
}

// An aspect in FFmpeg's form.
template <auto field>
std::string Aspect(const SubOption& o, const std::string& bad, EncodingSettings* s) {
    // What is stored is the form ParseAspect returns, not the text the user wrote. A missing value
    // takes the same way out as one that cannot be parsed.
    const std::optional<std::string> aspect = o.value ? ParseAspect(*o.value) : std::nullopt;
    if (!aspect) {
        return bad;
    }
    s->*field = aspect;
    return "";
}

// Keys with no FFmpeg counterpart, taken with any value.
std::string Accept(const SubOption&, const std::string&, EncodingSettings*) {
    // Nothing is checked or stored, so "padding", "padding=" and "padding=2" all pass. Such keys
    // still need their table entry, because a key found in neither the readers nor the rules is an
    // error.
    return "";
}

// ---- -lavcopts

std::string LavcCodec(const SubOption& o, const std::string&, EncodingSettings* s) {
    // The prepared "bad value" text is not used here: a missing value and an unknown codec each
    // get a message of their own. The check also has to come first, since the value is
    // dereferenced below.
    if (!o.value) {
        return "-lavcopts " + o.key + " needs a value";
    }
    // One reader serves vcodec and acodec. The key decides both the lookup and the field that
    // receives the encoder, so a video codec name given to acodec is looked up among the audio
    // encoders.
    const bool video = o.key == "vcodec";
    const std::optional<std::string> encoder =
        video ? VideoEncoder(*o.value) : AudioEncoder(*o.value);
    if (!encoder) {
        return "unknown -lavcopts " + o.key + ": " + *o.value;
    }
    (video ? s->lavcVideoEncoder : s->lavcAudioEncoder) = *encoder;
    return "";
}

// Serves vbitrate and abitrate, told apart by the key. Zero is refused here, unlike in the Kbit
// rules of the same list, where "vrc_minrate=0" is valid.
std::string LavcBitrate(const SubOption& o, const std::string& bad, EncodingSettings* s) {
    const std::optional<long> v = IntValue(o);
    if (!v || *v <= 0) {
        return bad;
    }
    // The video value goes through VideoBitrate and is stored in the form that returns, while the
    // audio value is stored as the plain number. Code that reads the two fields must not treat
    // them alike.
    if (o.key == "vbitrate") {
        s->lavcVideoBitrate = VideoBitrate(*v);
    } else {
        s->lavcAudioKbit = *v;
    }
    return "";
}

// Differs from the Aspect template in one case, the empty value. "aspect=" succeeds and clears the
// setting, whereas a bare "aspect" has no value at all and is refused.
std::string LavcAspect(const SubOption& o, const std::string& bad, EncodingSettings* s) {
    // An empty value is what a blank "Auto" placeholder leaves: keep the source's.
    if (o.value && o.value->empty()) {
        // Resets instead of just returning, so that in "aspect=4/3:aspect=" the later, empty item
        // wins over the earlier one.
        s->lavcAspect.reset();
        return "";
    }
    const std::optional<std::string> aspect = o.value ? ParseAspect(*o.value) : std::nullopt;
    if (!aspect) {
        return bad;
    }
    s->lavcAspect = aspect;
    return "";
}

// A reader and not a rule because the key itself implies the number: an Int rule would demand a
// value from the user, and a Switch rule could only write 0 or 1, not 2.
std::string LavcVhq(const SubOption&, const std::string&, EncodingSettings* s) {
    s->lavcVideo.Set("-mbd", "2");  // the old name for mbd=2
    return "";
}

std::string LavcAudioTag(const SubOption& o, const std::string& bad, EncodingSettings* s) {
    // The tag must have one to four characters, the most a four-character code can hold. It is
    // stored exactly as typed, since letter case matters in such a tag.
    if (!o.value || o.value->empty() || o.value->size() > 4) {
        return bad;
    }
    s->audioTag = *o.value;
    return "";
}

// ---- -x264encopts

std::string X264Bitrate(const SubOption& o, const std::string& bad, EncodingSettings* s) {
    // Zero and negative rates are refused along with text that is no number. The result goes into
    // the same option list that the rules of -x264encopts fill.
    const std::optional<long> v = IntValue(o);
    if (!v || *v <= 0) {
        return bad;
    }
    s->x264Video.Set("-b:v", Kbit(*v));
    return "";
}

std::string X264Threads(const SubOption& o, const std::string& bad, EncodingSettings* s) {
    const bool isAuto = o.value && Lower(*o.value) == "auto";
    // The number is parsed only when the word is not "auto", which is matched in any letter case.
    // For "auto" the optional stays empty, so it must not be dereferenced on that path.
    const std::optional<long> v = o.value && !isAuto ? ParseInt(*o.value) : std::nullopt;
    if (!isAuto && (!v || *v < 0)) {
        return bad;
    }
    // FFmpeg takes 0 as "choose the number of threads yourself", so "threads=auto" and "threads=0"
    // give the same option, and "threads=4" passes 4.
    s->x264Video.Set("-threads", isAuto ? "0" : std::to_string(*v));
    return "";
}

// Refuses the key whatever its value. Having it among the readers gives a message that states the
// reason; without the entry the user would see only the general "unknown sub-option" text.
std::string X264Pass(const SubOption&, const std::string&, EncodingSettings*) {
    return "unsupported -x264encopts sub-option: pass (one pass only)";
}

// ---- -xvidencopts

std::string XvidBitrate(const SubOption& o, const std::string& bad, EncodingSettings* s) {
    // The same check as for x264, but the number is turned into text by VideoBitrate, as for
    // vbitrate in -lavcopts, and not by Kbit.
    const std::optional<long> v = IntValue(o);
    if (!v || *v <= 0) {
        return bad;
    }
    s->xvidVideo.Set("-b:v", VideoBitrate(*v));
    return "";
}

std::string XvidQuantType(const SubOption& o, const std::string& bad, EncodingSettings* s) {
    // A missing value becomes the empty string, which matches neither name and so is refused
    // without a test of its own. "MPEG" and "mpeg" are equal here and give "-mpeg_quant 1"; "h263"
    // gives 0.
    const std::string v = Lower(o.value.value_or(""));
    if (v != "h263" && v != "mpeg") {
        return bad;
    }
    s->xvidVideo.Set("-mpeg_quant", v == "mpeg" ? "1" : "0");
    return "";
}

// ---- -lameopts

std::string LameMethod(const SubOption& o, const std::string& bad, EncodingSettings* s) {
    // The keys cbr and abr are bare words, so any value is an error. That includes the empty one
    // in "cbr=", which the parser keeps apart from a missing value.
    if (o.value) {
        return bad;
    }
    s->lameMethod = o.key == "cbr" ? Lame::Cbr : Lame::Abr;
    return "";
}

std::string LameVbr(const SubOption& o, const std::string& bad, EncodingSettings* s) {
    const std::optional<long> n = IntValue(o);
    if (!n || *n < 0 || *n > 4) {
        return bad;
    }
    // The number selects a LAME method, not a quality: 0 means constant bitrate, 3 means average
    // bitrate, and 1, 2 and 4 all lead to Vbr. So "vbr=3" sets the same method as the key "abr".
    s->lameMethod = *n == 0 ? Lame::Cbr : *n == 3 ? Lame::Abr : Lame::Vbr;
    return "";
}

std::string LameQuality(const SubOption& o, const std::string& bad, EncodingSettings* s) {
    const std::optional<long> n = IntValue(o);
    if (!n || *n < 0 || *n > 9) {
        return bad;
    }
    // Both keys share the range 0 to 9 but fill separate fields, so "q=2:aq=5" keeps both numbers.
    if (o.key == "q") {
        s->lameQuality = std::to_string(*n);
    } else {
        s->lameAq = std::to_string(*n);
    }
    return "";
}

// Sets several fields at once, and items are applied in the order written. "preset=standard:q=5"
// therefore ends with quality 5, while "q=5:preset=standard" ends with 2.
std::string LamePreset(const SubOption& o, const std::string& bad, EncodingSettings* s) {
    const std::string v = Lower(o.value.value_or(""));
    const std::optional<long> kbit = ParseInt(v);
    if (v == "medium" || v == "standard" || v == "extreme") {
        s->lameMethod = Lame::Vbr;
        // On LAME's variable-bitrate scale a lower number means better sound, so the three names
        // run from 4 for medium through 2 for standard to 0 for extreme.
        s->lameQuality = v == "medium" ? "4" : v == "standard" ? "2" : "0";
    } else if (v == "insane") {
        // 320 is the highest bitrate MP3 defines, which is also why the numeric form below stops
        // there.
        s->lameMethod = Lame::Cbr;
        s->lameKbit = 320;
    } else if (kbit && *kbit > 0 && *kbit <= 320) {
        // A plain number asks for an average bitrate: "preset=160" stores Abr with 160, while 0
        // and 321 fall through to the error. The quality field is left alone on this path.
        s->lameMethod = Lame::Abr;
        s->lameKbit = *kbit;
    } else {
        return bad;
    }
    return "";
}

// ---- -faacopts

std::string FaacObject(const SubOption& o, const std::string& bad, EncodingSettings* s) {
    const std::optional<long> n = IntValue(o);
    // The range test has to stay, because the choice below sends every number other than 1 and 4
    // to low complexity; without it, 9 would be accepted as well.
    if (!n || *n < 1 || *n > 4) {
        return bad;
    }
    // FFmpeg's encoder has no SSR profile; low complexity stands in for it.
    s->faacProfile = *n == 1 ? "aac_main" : *n == 4 ? "aac_ltp" : "aac_low";
    return "";
}

// Accepts 2 or 4 and stores neither. The key is checked only so that a mistyped value is still
// reported.
std::string FaacMpeg(const SubOption& o, const std::string& bad, EncodingSettings*) {
    const std::optional<long> n = IntValue(o);
    return !n || (*n != 2 && *n != 4) ? bad : "";
}

// ---- -mpegopts

std::string MpegFormat(const SubOption& o, const std::string&, EncodingSettings* s) {
    static const std::set<std::string, std::less<>> kFormats = {"mpeg1", "mpeg2", "xvcd", "xsvcd",
                                                                "dvd",   "vcd",   "svcd"};
    // The name is compared and stored in lower case, so "format=DVD" leaves "dvd" in the settings.
    // A missing value becomes the empty string, which is not in the set and is refused.
    const std::string v = Lower(o.value.value_or(""));
    if (kFormats.count(v) == 0) {
        return "unknown -mpegopts format: " + o.value.value_or("");
    }
    s->mpegFormat = v;
    return "";
}

// Header patching the encoder already gets right: only checked.
std::string MpegHeaderValue(const SubOption& o, const std::string& bad, EncodingSettings*) {
    // A number such as "vframerate=25" passes and changes nothing in the settings; a bare
    // "vframerate" or a value that is no number is still an error.
    return !o.value || !ParseNumber(*o.value) ? bad : "";
}

// ---- -lavfopts

std::string LavfFormat(const SubOption& o, const std::string&, EncodingSettings* s) {
    // The muxer name that LavfMuxer returns is stored, while the error message repeats what the
    // user typed. A missing value is looked up as the empty string.
    const std::optional<std::string> m = LavfMuxer(o.value.value_or(""));
    if (!m) {
        return "unknown -lavfopts format: " + o.value.value_or("");
    }
    s->lavfFormat = *m;
    return "";
}

// A list with rules must set options, because ReadSubOptions dereferences that member as soon as a
// rule matches. A list with X264 or X264Switch rules must set x264Params too. Lists made of
// readers alone can leave both null. A key present in both tables would be handled by its reader,
// so its rule would never be reached.
const std::vector<SubOptionList>& Lists() {
    // Built once, on first use, and constant from then on. FindSubOptionList returns addresses
    // inside this vector, which stay valid because nothing adds to it later.
    static const std::vector<SubOptionList> lists = {
        {.name = "-lavcopts",
         .readers = {{"vcodec", LavcCodec},
                     {"acodec", LavcCodec},
                     {"vbitrate", LavcBitrate},
                     {"abitrate", LavcBitrate},
                     {"aspect", LavcAspect},
                     {"vhq", LavcVhq},
                     {"atag", LavcAudioTag}},
         .rules =
             {
                 {"vrc_buf_size", {SubOptionKind::Kbit, "-bufsize"}},
                 {"vrc_maxrate", {SubOptionKind::Kbit, "-maxrate"}},
                 {"vrc_minrate", {SubOptionKind::Kbit, "-minrate"}},
                 {"vratetol", {SubOptionKind::Kbit, "-bt"}},
                 {"vqscale", {SubOptionKind::Number, "-q:v"}},
                 {"vqmin", {SubOptionKind::Int, "-qmin"}},
                 {"vqmax", {SubOptionKind::Int, "-qmax"}},
                 {"vqdiff", {SubOptionKind::Int, "-qdiff"}},
                 {"vqcomp", {SubOptionKind::Number, "-qcomp"}},
                 {"vqblur", {SubOptionKind::Number, "-qblur"}},
                 {"vb_qfactor", {SubOptionKind::Number, "-b_qfactor"}},
                 {"vi_qfactor", {SubOptionKind::Number, "-i_qfactor"}},
                 {"vb_qoffset", {SubOptionKind::Number, "-b_qoffset"}},
                 {"vi_qoffset", {SubOptionKind::Number, "-i_qoffset"}},
                 {"keyint", {SubOptionKind::Int, "-g"}},
                 {"vmax_b_frames", {SubOptionKind::Int, "-bf"}},
                 {"vb_strategy", {SubOptionKind::Int, "-b_strategy"}},
                 {"mbd", {SubOptionKind::Int, "-mbd"}},
                 {"threads", {SubOptionKind::Int, "-threads"}},
                 {"cmp", {SubOptionKind::Int, "-cmp"}},
                 {"subcmp", {SubOptionKind::Int, "-subcmp"}},
                 {"precmp", {SubOptionKind::Int, "-precmp"}},
                 {"mbcmp", {SubOptionKind::Int, "-mbcmp"}},
                 {"ildctcmp", {SubOptionKind::Int, "-ildctcmp"}},
                 {"dia", {SubOptionKind::Int, "-dia_size"}},
                 {"predia", {SubOptionKind::Int, "-pre_dia_size"}},
                 {"last_pred", {SubOptionKind::Int, "-last_pred"}},
                 {"preme", {SubOptionKind::Int, "-preme"}},
                 {"lumi_mask", {SubOptionKind::Number, "-lumi_mask"}},
                 {"dark_mask", {SubOptionKind::Number, "-dark_mask"}},
                 {"tcplx_mask", {SubOptionKind::Number, "-tcplx_mask"}},
                 {"scplx_mask", {SubOptionKind::Number, "-scplx_mask"}},
                 {"p_mask", {SubOptionKind::Number, "-p_mask"}},
                 {"sc_threshold", {SubOptionKind::Int, "-sc_threshold"}},
                 {"nr", {SubOptionKind::Int, "-noise_reduction"}},
                 {"vstrict", {SubOptionKind::Int, "-strict"}},
                 {"trell", {SubOptionKind::Switch, "-trellis"}},
                 {"mpeg_quant", {SubOptionKind::Switch, "-mpeg_quant"}},
                 {"v4mv", {SubOptionKind::Flag, "mv4"}},
                 {"qpel", {SubOptionKind::Flag, "qpel"}},
                 {"aic", {SubOptionKind::Flag, "aic"}},
                 {"ilme", {SubOptionKind::Flag, "ilme"}},
                 {"ildct", {SubOptionKind::Flag, "ildct"}},
                 {"gray", {SubOptionKind::Flag, "gray"}},
                 {"mv0", {SubOptionKind::MpvFlag, "mv0"}},
                 {"naq", {SubOptionKind::MpvFlag, "naq"}},
                 {"cbp", {SubOptionKind::MpvFlag, "cbp_rd"}},
                 {"qprd", {SubOptionKind::MpvFlag, "qp_rd"}},
                 {"autoaspect",
                  {SubOptionKind::Ignored, ""}},  // FFmpeg keeps the display aspect by itself
                 {"vglobal",
                  {SubOptionKind::Ignored, ""}},  // the muxer asks for global headers itself
                 {"aglobal", {SubOptionKind::Ignored, ""}},
                 {"turbo", {SubOptionKind::Ignored, ""}},
                 {"psnr", {SubOptionKind::Ignored, ""}},
             },
         .options = &EncodingSettings::lavcVideo},
        {.name = "-x264encopts",
         .readers = {{"bitrate", X264Bitrate}, {"threads", X264Threads}, {"pass", X264Pass}},
         .rules =
             {
                 {"crf", {SubOptionKind::Number, "-crf"}},
                 {"qp", {SubOptionKind::Int, "-qp"}},
                 {"qp_constant", {SubOptionKind::Int, "-qp"}},
                 {"bframes", {SubOptionKind::Int, "-bf"}},
                 {"profile", {SubOptionKind::Text, "-profile:v"}},
                 {"preset", {SubOptionKind::Text, "-preset"}},
                 {"tune", {SubOptionKind::Text, "-tune"}},
                 {"level_idc", {SubOptionKind::X264, "level"}},
                 {"level", {SubOptionKind::X264, "level"}},
                 {"subq", {SubOptionKind::X264, "subme"}},
                 {"subme", {SubOptionKind::X264, "subme"}},
                 {"frameref", {SubOptionKind::X264, "ref"}},
                 {"ref", {SubOptionKind::X264, "ref"}},
                 {"keyint", {SubOptionKind::X264, "keyint"}},
                 {"keyint_min", {SubOptionKind::X264, "min-keyint"}},
                 {"scenecut", {SubOptionKind::X264, "scenecut"}},
                 {"me", {SubOptionKind::X264, "me"}},
                 {"me_range", {SubOptionKind::X264, "merange"}},
                 {"trellis", {SubOptionKind::X264, "trellis"}},
                 {"partitions", {SubOptionKind::X264, "partitions"}},
                 {"direct_pred", {SubOptionKind::X264, "direct"}},
                 {"b_adapt", {SubOptionKind::X264, "b-adapt"}},
                 {"b_pyramid", {SubOptionKind::X264, "b-pyramid"}},
                 {"qcomp", {SubOptionKind::X264, "qcomp"}},
                 {"qpmin", {SubOptionKind::X264, "qpmin"}},
                 {"qpmax", {SubOptionKind::X264, "qpmax"}},
                 {"qpstep", {SubOptionKind::X264, "qpstep"}},
                 {"ratetol", {SubOptionKind::X264, "ratetol"}},
                 {"vbv_maxrate", {SubOptionKind::X264, "vbv-maxrate"}},
                 {"vbv_bufsize", {SubOptionKind::X264, "vbv-bufsize"}},
                 {"vbv_init", {SubOptionKind::X264, "vbv-init"}},
                 {"ip_factor", {SubOptionKind::X264, "ipratio"}},
                 {"pb_factor", {SubOptionKind::X264, "pbratio"}},
                 {"chroma_qp_offset", {SubOptionKind::X264, "chroma-qp-offset"}},
                 {"aq_mode", {SubOptionKind::X264, "aq-mode"}},
                 {"aq_strength", {SubOptionKind::X264, "aq-strength"}},
                 {"psy_rd", {SubOptionKind::X264, "psy-rd"}},
                 {"nr", {SubOptionKind::X264, "nr"}},
                 {"deblock", {SubOptionKind::X264Switch, "deblock"}},
                 {"cabac", {SubOptionKind::X264Switch, "cabac"}},
                 {"8x8dct", {SubOptionKind::X264Switch, "8x8dct"}},
                 {"weight_b", {SubOptionKind::X264Switch, "weightb"}},
                 {"mixed_refs", {SubOptionKind::X264Switch, "mixed-refs"}},
                 {"fast_pskip", {SubOptionKind::X264Switch, "fast-pskip"}},
                 {"dct_decimate", {SubOptionKind::X264Switch, "dct-decimate"}},
                 {"interlaced", {SubOptionKind::X264Switch, "interlaced"}},
                 {"global_header", {SubOptionKind::Flag, "global_header"}},
                 {"turbo", {SubOptionKind::Ignored, ""}},  // a first-pass speed-up; one pass here
                 {"psnr", {SubOptionKind::Ignored, ""}},
                 {"ssim", {SubOptionKind::Ignored, ""}},
                 {"slow_firstpass", {SubOptionKind::Ignored, ""}},
             },
         .options = &EncodingSettings::x264Video,
         .x264Params = &EncodingSettings::x264Params},
        {.name = "-xvidencopts",
         .readers = {{"bitrate", XvidBitrate},
                     {"aspect", Aspect<&EncodingSettings::xvidAspect>},
                     {"quant_type", XvidQuantType}},
         .rules =
             {
                 {"fixed_quant", {SubOptionKind::Number, "-q:v"}},
                 {"max_bframes", {SubOptionKind::Int, "-bf"}},
                 {"threads", {SubOptionKind::Int, "-threads"}},
                 {"max_key_interval", {SubOptionKind::Int, "-g"}},
                 {"me_quality", {SubOptionKind::Int, "-me_quality"}},
                 {"qpel", {SubOptionKind::Flag, "qpel"}},
                 {"gmc", {SubOptionKind::Switch, "-gmc"}},
                 {"trellis", {SubOptionKind::Switch, "-trellis"}},
                 {"lumi_mask", {SubOptionKind::Switch, "-lumi_aq"}},
                 {"autoaspect", {SubOptionKind::Ignored, ""}},
                 {"chroma_opt", {SubOptionKind::Ignored, ""}},
                 {"chroma_me", {SubOptionKind::Ignored, ""}},
                 {"vhq", {SubOptionKind::Ignored, ""}},
                 {"bvhq", {SubOptionKind::Ignored, ""}},
                 {"hq_ac", {SubOptionKind::Ignored, ""}},
                 {"turbo", {SubOptionKind::Ignored, ""}},
                 {"cartoon", {SubOptionKind::Ignored, ""}},
                 {"packed", {SubOptionKind::Ignored, ""}},
                 {"closed_gop", {SubOptionKind::Ignored, ""}},
             },
         .options = &EncodingSettings::xvidVideo},
        {.name = "-lameopts",
         .readers = {{"cbr", LameMethod},
                     {"abr", LameMethod},
                     {"vbr", LameVbr},
                     {"br", WholeNumber<&EncodingSettings::lameKbit, 1, 1024>},
                     {"q", LameQuality},
                     {"aq", LameQuality},
                     {"mode", WholeNumber<&EncodingSettings::lameMode, 0, 3>},
                     {"lowpassfreq", WholeNumber<&EncodingSettings::lameLowpass, 0>},
                     {"preset", LamePreset},
                     // Speed and frame padding choices with no FFmpeg counterpart.
                     {"fast", Accept},
                     {"padding", Accept},
                     {"highpassfreq", Accept}}},
        {.name = "-faacopts",
         .readers = {{"br", WholeNumber<&EncodingSettings::faacKbit, 1>},
                     {"object", FaacObject},
                     {"mpeg", FaacMpeg},
                     {"tns", Accept},
                     {"raw", Accept}}},
        {.name = "-mpegopts",
         .readers =
             {{"format", MpegFormat},
              {"muxrate", WholeNumber<&EncodingSettings::mpegMuxKbit, 1>},
              {"vaspect", Aspect<&EncodingSettings::mpegAspect>},
              {"vbitrate", MpegHeaderValue},
              {"vframerate", MpegHeaderValue},
              {"vwidth", MpegHeaderValue},
              {"vheight", MpegHeaderValue},
              {"vdelay", MpegHeaderValue},
              {"adelay", MpegHeaderValue},
              // Timestamp and padding tweaks of MEncoder's own muxer; FFmpeg's stamps every frame.
              {"tsaf", Accept},
              {"skip_padding", Accept},
              {"interleaving2", Accept},
              {"drop", Accept},
              {"telecine", Accept},
              {"film2pal", Accept},
              {"noskip", Accept}}},
        {.name = "-lavfopts",
         .readers = {{"format", LavfFormat},
                     {"delay", Accept},
                     {"muxrate", Accept},
                     {"preload", Accept},
                     {"i_certify_that_my_video_stream_does_not_use_b_frames", Accept}}},
    };
    // Two keys may name one target. For x264 parameters the later item replaces the earlier, so
    // "subq=5:subme=7" leaves only subme=7.
    return lists;
}

}  // namespace

// The name must match exactly, including the leading dash and the letter case. The caller does not
// own the result and must not free it. Null simply means that the option takes no sub-option list,
// which is not an error in itself.
const SubOptionList* FindSubOptionList(std::string_view option) {
    for (const SubOptionList& list : Lists()) {
        if (list.name == option) {
            return &list;
        }
    }
    return nullptr;
}
