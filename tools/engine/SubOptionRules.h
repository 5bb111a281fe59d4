#pragma once

#include <functional>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "OptionList.h"

// Sub-option lists: "key=value:flag:key=value".

struct SubOption {
    std::string key;
    std::optional<std::string> value;
};

// Splits the list; keys are lower-cased, empty items skipped.
std::vector<SubOption> ParseSubOptions(std::string_view text);

// How one sub-option's value is checked and where it goes.
enum class SubOptionKind {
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
    SubOptionKind kind;
    std::string target;  // FFmpeg option or x264 parameter; "" = the sub-option's own name
};

using RuleTable = std::map<std::string, SubOptionRule, std::less<>>;

// The encoders' option tables that map one to one onto FFmpeg options.
const RuleTable& LavcVideoRules();
const RuleTable& X264Rules();
const RuleTable& XvidRules();

// Applies one sub-option by its rule. Returns "" or the error text.
std::string ApplyRule(const std::string& listName, const SubOption& o, const SubOptionRule& rule,
                      bool negated, OptionList* options,
                      std::vector<std::pair<std::string, std::string>>* x264Params);

// Looks the key up, also as "no<key>" for valueless rules.
const SubOptionRule* FindRule(const RuleTable& rules, const std::string& key, bool* negated);
