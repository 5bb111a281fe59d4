/*
 * Turns the text of a sub-option list into changes to the encoding settings. ParseSubOptions cuts
 * the text into keys and optional values; ReadSubOptions then takes them in order and gives each
 * to the list's own reader or, failing that, to the rule FindRule finds, which ApplyRule carries
 * out. Success is an empty string all the way up, and the first error ends the reading.
 */
#include "SubOptionRules.h"

#include "ArgumentValues.h"

std::vector<SubOption> ParseSubOptions(std::string_view text) {
    std::vector<SubOption> out;
    for (const std::string& item : Split(text, ':')) {
        if (item.empty()) {
            continue;
        }
        // Only the first "=" divides, so "a=b=c" is key "a" with value "b=c". A bare "crf" has no
        // value while "crf=" has an empty one, and later checks tell the two apart. Values keep
        // their letter case.
        const std::size_t eq = item.find('=');
        if (eq == std::string::npos) {
            out.push_back({Lower(item), std::nullopt});
        } else {
            out.push_back({Lower(item.substr(0, eq)), item.substr(eq + 1)});
        }
    }
    return out;
}

namespace {

// Applies one sub-option by its rule. Returns "" or the error text.
std::string ApplyRule(const std::string& listName, const SubOption& o, const SubOptionRule& rule,
                      bool negated, OptionList* options,
                      std::vector<std::pair<std::string, std::string>>* x264Params) {
    // These kinds can stand without a value and be written as "no<key>". The other kinds need a
    // value and refuse the negated form.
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
        // Replaces a parameter that is already present, so each name occurs once and keeps its
        // first position. The pointer may be null for lists without X264 kinds, so only those
        // kinds may call this.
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
            // Parsing serves only as a check; the option receives the text as the user wrote it.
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
            // Zero is allowed here, for limits such as a minimum rate; only negative numbers and
            // non-numbers are refused.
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
            // Switching a flag off adds nothing: "qpel" and "qpel=1" add the flag, "noqpel" and
            // "qpel=0" leave the options alone.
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
            // Unlike a flag, a switch is written out in both states: "trell" gives "-trellis 1",
            // "notrell" and "trell=0" give "-trellis 0".
            options->Set(rule.target, negated || value == "0" ? "0" : "1");
            break;
        case SubOptionKind::X264:
            // FFmpeg splits -x264-params at ":" and "=", so a value holding either would be read
            // as further parameters.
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

// Looks the key up, also as "no<key>" for valueless rules.
const SubOptionRule* FindRule(const RuleTable& rules, const std::string& key, bool* negated) {
    *negated = false;
    // The exact key is tried first, so a key that itself begins with "no" is not mistaken for a
    // negation.
    if (auto it = rules.find(key); it != rules.end()) {
        return &it->second;
    }
    // The length test keeps a bare "no" from being looked up as an empty key.
    if (key.size() > 2 && key.starts_with("no")) {
        if (auto it = rules.find(std::string_view(key).substr(2)); it != rules.end()) {
            *negated = true;
            return &it->second;
        }
    }
    return nullptr;
}

}  // namespace

std::string ReadSubOptions(const SubOptionList& list, std::string_view text, EncodingSettings* s) {
    for (const SubOption& o : ParseSubOptions(text)) {
        std::string error;
        if (const auto reader = list.readers.find(o.key); reader != list.readers.end()) {
            error = reader->second(
                o, "bad value for " + list.name + " " + o.key + ": " + o.value.value_or(""), s);
        } else {
            bool negated = false;
            const SubOptionRule* rule = FindRule(list.rules, o.key, &negated);
            if (rule == nullptr) {
                return "unknown " + list.name + " sub-option: " + o.key;
            }
            error = ApplyRule(list.name, o, *rule, negated, &(s->*list.options),
                              list.x264Params != nullptr ? &(s->*list.x264Params) : nullptr);
        }
        // Items before the failing one have already been written to the settings, so after an
        // error the caller holds a partly filled object.
        if (!error.empty()) {
            return error;
        }
    }
    return "";
}
