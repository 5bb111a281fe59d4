#pragma once

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "engine/EngineBlock.h"
#include "platform/Process.h"  // the tools run their helpers with RunProgramByLines
#include "platform/SharedMemory.h"

// The tool's side of an authoring run: the block named by -sfm, progress for the window and the
// outcome, written last.
class AuthoringToolSession {
public:
    // False when the block cannot be opened.
    bool Open(const std::string& blockName);
    EngineBlock& block() { return *static_cast<EngineBlock*>(memory_.Data()); }
    bool AbortRequested() { return ReadAbortRequest(block()) != 0; }
    // Posts message 0x720, at most one every 100 ms: the port holds only a few messages. A new
    // stage goes at once after the held-back value of the one before, and so does a last
    // value; those wait for room in the port.
    void Post(int stage, int value, bool last = false);
    // Sends a held-back value.
    void Flush();
    void WriteStatus(int32_t status);

private:
    void Send(int stage, int value, bool mustArrive);

    std::string blockName_;
    SharedMemory memory_;
    int sentStage_ = -1;
    int sentValue_ = -1;
    std::chrono::steady_clock::time_point sentAt_{};
    bool pending_ = false;
    int pendingStage_ = 0;
    int pendingValue_ = 0;
};

// The value after -sfm, found even when the other arguments cannot be read.
std::string FindBlockName(const std::vector<std::string>& args);

// The start every authoring tool shares: the block named by -sfm, the arguments, a Stop that came
// first. 0 when the run may go on; else the exit code, with the outcome in the block and the
// reason on standard error.
template <typename Request>
int BeginToolRun(const char* tool, const std::vector<std::string>& args,
                 AuthoringToolSession& session, Request* request,
                 bool (*parse)(const std::vector<std::string>&, Request*, std::string*)) {
    const std::string blockName = FindBlockName(args);
    if (!session.Open(blockName)) {
        std::fprintf(stderr, "%s: cannot open the engine block \"%s\" (-sfm)\n", tool,
                     blockName.c_str());
        return 1;
    }
    std::string error;
    if (!parse(args, request, &error)) {
        std::fprintf(stderr, "%s: %s\n", tool, error.c_str());
        session.WriteStatus(EngineBlock::kStatusFailed);
        return 1;
    }
    if (session.AbortRequested()) {
        session.WriteStatus(EngineBlock::kStatusStopped);
        return 2;
    }
    return 0;
}
