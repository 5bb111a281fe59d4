#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <sstream>
#include <string>
#include <vector>

#include "EngineArguments.h"

// Small helpers of the engine's argument and command tests.

using Args = std::vector<std::string>;

// Template text as the window's runner splits it (templates hold no quoted names).
inline Args Words(const std::string& text) {
    Args out;
    std::istringstream in(text);
    for (std::string w; in >> w;) {
        out.push_back(w);
    }
    return out;
}

inline EngineRequest MustParse(const Args& args) {
    EngineRequest r;
    std::string error;
    EXPECT_TRUE(ParseEngineArguments(args, &r, &error)) << error;
    return r;
}

inline std::string Show(const Args& cmd) {
    std::string s;
    for (const std::string& c : cmd) {
        s += "[" + c + "] ";
    }
    return s;
}

inline std::ptrdiff_t IndexOf(const Args& cmd, const std::string& what) {
    const auto it = std::find(cmd.begin(), cmd.end(), what);
    return it == cmd.end() ? -1 : it - cmd.begin();
}

// The value after the first occurrence of option, or "<absent>".
inline std::string ValueOf(const Args& cmd, const std::string& option) {
    const std::ptrdiff_t i = IndexOf(cmd, option);
    return i < 0 || i + 1 >= static_cast<std::ptrdiff_t>(cmd.size()) ? "<absent>" : cmd[i + 1];
}

inline bool HasPair(const Args& cmd, const std::string& a, const std::string& b) {
    for (std::size_t i = 0; i + 1 < cmd.size(); ++i) {
        if (cmd[i] == a && cmd[i + 1] == b) {
            return true;
        }
    }
    return false;
}

// A file name holding everything a filter graph, a shell or an option parser could trip on.
inline const std::string kHostile = " -it's \"q\" a:b [1],c;d\\e %\xc3\xa9\xff ";
