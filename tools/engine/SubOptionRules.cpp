#include "SubOptionRules.h"

#include "ArgumentValues.h"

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

const RuleTable& LavcVideoRules() {
    static const RuleTable rules = {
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
        {"autoaspect", {SubOptionKind::Ignored, ""}},  // FFmpeg keeps the display aspect by itself
        {"vglobal", {SubOptionKind::Ignored, ""}},     // the muxer asks for global headers itself
        {"aglobal", {SubOptionKind::Ignored, ""}},
        {"turbo", {SubOptionKind::Ignored, ""}},
        {"psnr", {SubOptionKind::Ignored, ""}},
    };
    return rules;
}

const RuleTable& X264Rules() {
    static const RuleTable rules = {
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
    };
    return rules;
}

const RuleTable& XvidRules() {
    static const RuleTable rules = {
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
    };
    return rules;
}

std::string ApplyRule(const std::string& listName, const SubOption& o, const SubOptionRule& rule,
                      bool negated, OptionList* options,
                      std::vector<std::pair<std::string, std::string>>* x264Params) {
    const bool valueless =
        rule.kind == SubOptionKind::Flag || rule.kind == SubOptionKind::MpvFlag ||
        rule.kind == SubOptionKind::Switch || rule.kind == SubOptionKind::X264Switch ||
        rule.kind == SubOptionKind::Ignored;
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
        case SubOptionKind::Int:
            if (!ParseInt(value)) {
                return bad + value;
            }
            options->Set(rule.target, value);
            break;
        case SubOptionKind::Number:
            if (!ParseNumber(value)) {
                return bad + value;
            }
            options->Set(rule.target, value);
            break;
        case SubOptionKind::Kbit: {
            const std::optional<long> v = ParseInt(value);
            if (!v || *v < 0) {
                return bad + value;
            }
            options->Set(rule.target, Kbit(*v));
            break;
        }
        case SubOptionKind::Text:
            if (value.empty()) {
                return bad + value;
            }
            options->Set(rule.target, value);
            break;
        case SubOptionKind::Flag:
        case SubOptionKind::MpvFlag:
            if (o.value && value != "0" && value != "1") {
                return bad + value;
            }
            if (!negated && value != "0") {
                options->AddFlag(rule.kind == SubOptionKind::Flag ? "-flags" : "-mpv_flags",
                                 rule.target);
            }
            break;
        case SubOptionKind::Switch:
            // A few MEncoder switches also take 0/1.
            if (o.value && value != "0" && value != "1") {
                return bad + value;
            }
            options->Set(rule.target, negated || value == "0" ? "0" : "1");
            break;
        case SubOptionKind::X264:
            if (value.empty() || value.find_first_of(":=") != std::string::npos) {
                return bad + value;
            }
            setX264(value);
            break;
        case SubOptionKind::X264Switch:
            if (o.value && value != "0" && value != "1") {
                return bad + value;
            }
            setX264(negated || value == "0" ? "0" : "1");
            break;
        case SubOptionKind::Ignored:
            break;
    }
    return "";
}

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
