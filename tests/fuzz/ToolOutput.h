#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

#include "authoring/AuthoringTool.h"

// A tool's output as the authoring tools receive it: read in pieces of sizes the seed picks, cut
// into lines, the unfinished last line handed over at the end.
inline void ReadToolOutput(std::string_view output, uint32_t seed,
                           const std::function<void(std::string_view line)>& onLine) {
    std::string pending;
    uint32_t state = seed | 1u;
    for (std::size_t at = 0; at < output.size();) {
        state = state * 1103515245u + 12345u;
        const std::size_t n = 1 + (state >> 16) % 211;
        pending.append(output.substr(at, n));
        at += n;
        HandOverLines(pending, onLine);
    }
    if (!pending.empty()) {
        onLine(pending);
    }
}
