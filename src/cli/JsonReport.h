#pragma once

#include <string>

#include "profiles/ProfileTable.h"

// What a script reads: JSON texts, one a line. Bytes of a name that are not UTF-8 are written as
// U+FFFD, as JSON text must be UTF-8.
class JsonReport {
public:
    struct FileResult {
        std::string source;
        std::string output;  // empty: none of its own (refused, or part of a disc or a join)
        std::string status;  // the row's status ("OK", "Fail", "Abortive") or "refused"
        std::string reason;  // empty when there is nothing to say
        double seconds = 0;
    };

    // Every profile with its short name, full name, group, extension and lists, as an array.
    static std::string Profiles(const ProfileTable& profiles);
    // One object on one line, ending in a line break.
    static std::string Result(const FileResult& result);
};
