#pragma once

#include <functional>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "EncodingSettings.h"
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

// One sub-option list, e.g. "-lavcopts". Keys the list reads itself come first; the other keys
// are read by rule (also as "no<key>" for valueless rules) into the settings' options.
struct SubOptionList {
    // Gets the key and its ready "bad value" message; returns "" or the error text.
    using Reader = std::string (*)(const SubOption& o, const std::string& bad, EncodingSettings* s);

    std::string name;
    std::map<std::string, Reader, std::less<>> readers;
    RuleTable rules = {};
    OptionList EncodingSettings::*options = nullptr;  // where the rules' FFmpeg options go
    std::vector<std::pair<std::string, std::string>> EncodingSettings::*x264Params = nullptr;
};

// Reads the list's text into the settings. Returns "" or the error text, which names the list
// and the key.
std::string ReadSubOptions(const SubOptionList& list, std::string_view text, EncodingSettings* s);
