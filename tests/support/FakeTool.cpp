// A stand-in tool that speaks the block and port protocol, for batch, runner and probe logic:
//   fake_tool -sfm NAME [-progress 10,500,...] [-stage N] [-interval MS] [-status N]
//             [-no-status] [-wait-abort] [-crash]
//             [-fill key=value,...]        media fields written into the block (on success):
//                                          width height duration vbitrate abitrate srate
//                                          channels fps vcodec acodec
//             [-streams kind:id:lang:title;...]  stream records (texts copied without a NUL
//                                          when they fill their field)
//             [-ok-when-script]            status 0 only when the input ends in ".tvk" and can
//                                          be read, as an engine that reads only through it
//             [-ok-when-not-script]        status 0 only when the input does not end in ".tvk"
//             [-write-output]              creates the -o file; failing that, status 1
//             [-leave-partial]             writes into the engine's unfinished name for -o, as
//                                          an engine does until its output is complete
//             [-record FILE]               appends the arguments exactly as received (read them
//                                          with RecordedRuns)
//             [-copy-input FILE]           copies what the input holds to FILE
//             [-fail-when-input-has TEXT]  status 1 for inputs whose path holds TEXT
//             [-stop-when-input-has TEXT]  waits for the abort request on such inputs
//             [-say TEXT]                  writes the line TEXT to standard error (repeatable)
//             [-chatter N]                 writes N numbered lines to standard error first
//             [-freeze]                    stops itself (SIGSTOP) once it has read the block, as
//                                          a tool that cannot answer any more
//             [anything else is ignored]
// The input is the argument after "-endpos N", or else the one after the block name. Options in the
// environment variable FAKE_TOOL_OPTIONS (split like an argument text) come before the real
// arguments, so a test can give them to a tool that is started with fixed arguments; they are not
// recorded. A file named as the tool was started plus ".options" adds options the same way, so
// each tool of a program folder, and each of two folders, can behave differently.
#include <signal.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "engine/ArgumentText.h"
#include "engine/EngineBlock.h"
#include "platform/MessagePort.h"
#include "platform/PathUtils.h"
#include "platform/SharedMemory.h"

namespace {

std::vector<std::string> Split(const std::string& text, char separator) {
    std::vector<std::string> parts;
    std::size_t start = 0;
    while (start <= text.size()) {
        const std::size_t end = text.find(separator, start);
        parts.push_back(
            text.substr(start, end == std::string::npos ? std::string::npos : end - start));
        if (end == std::string::npos) {
            break;
        }
        start = end + 1;
    }
    return parts;
}

template <std::size_t N>
void CopyRaw(char (&field)[N], const std::string& text) {
    // As strncpy: zero-padded, and a text of N bytes or more fills the field without a NUL.
    std::memset(field, 0, N);
    std::memcpy(field, text.data(), std::min(N, text.size()));
}

void Fill(EngineBlock& b, const std::string& list) {
    for (const std::string& pair : Split(list, ',')) {
        const std::size_t eq = pair.find('=');
        if (eq == std::string::npos) {
            continue;
        }
        const std::string key = pair.substr(0, eq), value = pair.substr(eq + 1);
        const long n = std::strtol(value.c_str(), nullptr, 10);
        if (key == "width") {
            b.width = static_cast<int32_t>(n);
        } else if (key == "height") {
            b.height = static_cast<int32_t>(n);
        } else if (key == "duration") {
            b.duration = static_cast<uint32_t>(std::strtoul(value.c_str(), nullptr, 10));
        } else if (key == "vbitrate") {
            b.videoBitrate = static_cast<int32_t>(n);
        } else if (key == "abitrate") {
            b.audioBitrate = static_cast<int32_t>(n);
        } else if (key == "srate") {
            b.sampleRate = static_cast<int32_t>(n);
        } else if (key == "channels") {
            b.channels = static_cast<int32_t>(n);
        } else if (key == "fps") {
            b.frameRate = std::strtof(value.c_str(), nullptr);
        } else if (key == "vcodec") {
            CopyRaw(b.videoCodec, value);
        } else if (key == "acodec") {
            CopyRaw(b.audioCodec, value);
        }
    }
}

void FillStreams(EngineBlock& b, const std::string& list) {
    int n = 0;
    for (const std::string& record : Split(list, ';')) {
        if (n == EngineBlock::kStreams || record.empty()) {
            continue;
        }
        const std::vector<std::string> f = Split(record, ':');
        if (f.size() < 3) {
            continue;
        }
        StreamInfo& s = b.streams[n++];
        s.kind = std::atoi(f[0].c_str());
        s.id = std::atoi(f[1].c_str());
        CopyRaw(s.language, f[2]);
        // The title is the rest, colons included.
        std::string title;
        for (std::size_t i = 3; i < f.size(); ++i) {
            title += (i > 3 ? ":" : "") + f[i];
        }
        CopyRaw(s.title, title);
    }
}

bool EndsWith(const std::string& s, const std::string& tail) {
    return s.size() >= tail.size() && s.compare(s.size() - tail.size(), tail.size(), tail) == 0;
}

}  // namespace

int main(int argc, char** argv) {
    std::vector<std::string> args;
    if (const char* extra = std::getenv("FAKE_TOOL_OPTIONS"); extra != nullptr) {
        args = SplitArgumentText(extra);
    }
    if (std::ifstream beside(std::string(argv[0]) + ".options", std::ios::binary); beside) {
        std::ostringstream text;
        text << beside.rdbuf();
        for (std::string& a : SplitArgumentText(text.str())) {
            args.push_back(std::move(a));
        }
    }
    for (int i = 1; i < argc; ++i) {
        args.emplace_back(argv[i]);
    }
    std::string block, fill, streams, input, output, record, copyInput, failWhen, stopWhen;
    std::string afterBlock;
    std::vector<std::string> say;
    int chatter = 0;
    bool freeze = false;
    std::vector<int> progress;
    int stage = 0, interval = 20, status = 0;
    bool writeStatus = true, waitAbort = false, crash = false;
    bool okWhenScript = false, okWhenNotScript = false, writeOutput = false, leavePartial = false;
    const std::size_t n = args.size();
    for (std::size_t i = 0; i < n; ++i) {
        const std::string& a = args[i];
        const bool hasValue = i + 1 < n;
        if (a == "-sfm" && hasValue) {
            block = args[++i];
            if (i + 1 < n) {
                afterBlock = args[i + 1];
            }
        } else if (a == "-fail-when-input-has" && hasValue) {
            failWhen = args[++i];
        } else if (a == "-stop-when-input-has" && hasValue) {
            stopWhen = args[++i];
        } else if (a == "-progress" && hasValue) {
            for (const std::string& p : Split(args[++i], ',')) {
                if (!p.empty()) {
                    progress.push_back(std::atoi(p.c_str()));
                }
            }
        } else if (a == "-stage" && hasValue) {
            stage = std::atoi(args[++i].c_str());
        } else if (a == "-interval" && hasValue) {
            interval = std::atoi(args[++i].c_str());
        } else if (a == "-status" && hasValue) {
            status = std::atoi(args[++i].c_str());
        } else if (a == "-no-status") {
            writeStatus = false;
        } else if (a == "-say" && hasValue) {
            say.push_back(args[++i]);
        } else if (a == "-chatter" && hasValue) {
            chatter = std::atoi(args[++i].c_str());
        } else if (a == "-freeze") {
            freeze = true;
        } else if (a == "-wait-abort") {
            waitAbort = true;
        } else if (a == "-crash") {
            crash = true;
        } else if (a == "-fill" && hasValue) {
            fill = args[++i];
        } else if (a == "-streams" && hasValue) {
            streams = args[++i];
        } else if (a == "-ok-when-script") {
            okWhenScript = true;
        } else if (a == "-ok-when-not-script") {
            okWhenNotScript = true;
        } else if (a == "-write-output") {
            writeOutput = true;
        } else if (a == "-leave-partial") {
            leavePartial = true;
        } else if (a == "-record" && hasValue) {
            record = args[++i];
        } else if (a == "-copy-input" && hasValue) {
            copyInput = args[++i];
        } else if (a == "-endpos" && i + 2 < n) {
            i += 2;
            input = args[i];
        } else if (a == "-o" && hasValue) {
            output = args[++i];
        }
    }
    if (input.empty()) {
        input = afterBlock;
    }
    if (!failWhen.empty() && input.find(failWhen) != std::string::npos) {
        status = 1;
    }
    if (!stopWhen.empty() && input.find(stopWhen) != std::string::npos) {
        waitAbort = true;
    }
    if (!record.empty()) {
        std::string run = std::to_string(argc - 1) + "\n";
        for (int i = 1; i < argc; ++i) {
            run += std::to_string(std::strlen(argv[i])) + "\n" + argv[i] + "\n";
        }
        std::ofstream(record, std::ios::binary | std::ios::app) << run;
    }
    std::ifstream in(input, std::ios::binary);
    const bool inputReadable = !input.empty() && in.good();
    if (!copyInput.empty() && inputReadable) {
        std::ostringstream text;
        text << in.rdbuf();
        std::ofstream(copyInput, std::ios::binary | std::ios::trunc) << text.str();
    }
    if (okWhenScript) {
        status = EndsWith(input, ".tvk") && inputReadable ? 0 : 1;
    }
    if (okWhenNotScript) {
        status = EndsWith(input, ".tvk") ? 1 : 0;
    }
    if (leavePartial && !output.empty()) {
        std::ofstream(PartialOutputName(output, ::getpid()), std::ios::binary) << "unfinished";
    }
    if (writeOutput && !std::ofstream(output, std::ios::binary | std::ios::trunc).good()) {
        status = 1;
    }

    SharedMemory memory;
    if (!memory.Open(block, EngineBlock::kSize)) {
        return 3;
    }
    auto* b = static_cast<EngineBlock*>(memory.Data());
    for (int line = 1; line <= chatter; ++line) {
        std::fprintf(stderr, "chatter %d\n", line);
    }
    for (const std::string& line : say) {
        std::fprintf(stderr, "%s\n", line.c_str());
    }
    if (freeze) {
        ::kill(::getpid(), SIGSTOP);
    }
    for (int p : progress) {
        PostPortMessage(block, b->notifyWindow, {kEngineProgressMessage, stage, p});
        ::usleep(static_cast<useconds_t>(interval) * 1000);
    }
    if (crash) {
        ::kill(::getpid(), SIGKILL);
    }
    if (waitAbort) {
        while (ReadAbortRequest(*b) == 0) {
            ::usleep(10000);
        }
        status = EngineBlock::kStatusStopped;
    }
    if (status == 0) {
        Fill(*b, fill);
        FillStreams(*b, streams);
    }
    if (writeStatus) {
        b->status = status;
    }
    return status == 0 ? 0 : 1;
}
