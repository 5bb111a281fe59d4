#pragma once

#include <string>

#include "JsonReport.h"

// What a worker of a parallel batch tells its coordinator: one JSON object a line on its
// standard output, each saying what the batch mode would have printed itself.
struct WorkerMessage {
    enum class Kind {
        Unknown,    // not a line of this protocol
        Started,    // the conversion began; mediaSeconds is the length of its range
        Progress,   // fraction of the current stage, its text and the elapsed time's
        WrittenAs,  // the output went under another name (path)
        Result,     // the row's result, or "refused" when the probe turned the source down
        Failure,    // the reason a tool gave (what names the step after the rows, if it was one)
        Message,    // a message box's text as the batch mode prints it (text)
    };

    Kind kind = Kind::Unknown;
    double mediaSeconds = 0;
    double fraction = -1;
    std::string stage, elapsed;
    std::string path;
    JsonReport::FileResult result;
    std::string what;
    bool afterRows = false;
    std::string text;

    // One line, ending in a line break.
    std::string Encode() const;
    // A line without its line break; Kind::Unknown when it is no message of this protocol.
    static WorkerMessage Decode(const std::string& line);
};
