#pragma once

#include <cstdlib>
#include <string>
#include <vector>

#include "support/TempDir.h"

// The argument vectors the fake tool's -record wrote, run by run. Each run is "<count>\n", then
// per argument "<length>\n<bytes>\n", so an argument may hold any byte, line breaks included.
inline std::vector<std::vector<std::string>> RecordedRuns(const std::string& recordFile) {
    const std::string text = ReadFile(recordFile);
    std::vector<std::vector<std::string>> runs;
    std::size_t at = 0;
    auto number = [&](std::size_t* value) {
        const std::size_t end = text.find('\n', at);
        if (end == std::string::npos) {
            return false;
        }
        *value =
            static_cast<std::size_t>(std::strtoull(text.substr(at, end - at).c_str(), nullptr, 10));
        at = end + 1;
        return true;
    };
    std::size_t count = 0;
    while (number(&count)) {
        std::vector<std::string> run;
        std::size_t length = 0;
        for (std::size_t i = 0; i < count && number(&length) && at + length < text.size(); ++i) {
            run.push_back(text.substr(at, length));
            at += length + 1;
        }
        runs.push_back(std::move(run));
    }
    return runs;
}
