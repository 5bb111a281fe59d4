// The encoding engine, started by the window as rav or dede: reads its MEncoder-style
// arguments, talks to the window through the engine block and the message port, and leaves the
// run's status in the block last.
#include <csignal>

#include <cstdio>
#include <cstring>
#include <exception>
#include <string>
#include <vector>

#include "Engine.h"
#include "EngineArguments.h"
#include "engine/EngineBlock.h"
#include "platform/FileOperations.h"
#include "platform/Process.h"
#include "platform/SharedMemory.h"

namespace {

volatile std::sig_atomic_t g_terminated = 0;

void OnTerminate(int) {
    g_terminated = 1;
}

// The block's name even when the rest of the arguments cannot be read, so that the failure
// still reaches the window.
std::string FindBlockName(const std::vector<std::string>& args) {
    for (std::size_t i = 0; i + 1 < args.size(); ++i) {
        if (args[i] == "-sfm") {
            return args[i + 1];
        }
    }
    return {};
}

void WriteStatus(EngineBlock& block, int32_t status) {
    std::atomic_ref<int32_t>(block.status).store(status, std::memory_order_release);
}

}  // namespace

int main(int argc, char** argv) {
    const char* slash = std::strrchr(argv[0], '/');
    const char* program = slash != nullptr ? slash + 1 : argv[0];
    HandleStopSignals(OnTerminate);
    // Pipes made for the programs must never take the standard streams' numbers.
    EnsureStandardStreams();

    const std::vector<std::string> args(argv + 1, argv + argc);
    EngineRequest request;
    std::string error;
    const bool parsed = ParseEngineArguments(args, &request, &error);
    if (!parsed) {
        std::fprintf(stderr, "%s: %s\n", program, error.c_str());
    }
    const std::string blockName = parsed ? request.blockName : FindBlockName(args);
    SharedMemory memory;
    if (blockName.empty() || !memory.Open(blockName, EngineBlock::kSize)) {
        std::fprintf(stderr, "%s: cannot open the engine block \"%s\" (-sfm)\n", program,
                     blockName.c_str());
        return 1;
    }
    EngineBlock& block = *static_cast<EngineBlock*>(memory.Data());
    if (!parsed) {
        WriteStatus(block, EngineBlock::kStatusFailed);
        return 1;
    }
    int32_t status = EngineBlock::kStatusError;
    try {
        status = RunEngine(request, block,
                           [&] { return ReadAbortRequest(block) != 0 || g_terminated != 0; });
    } catch (const std::exception& e) {
        std::fprintf(stderr, "%s: %s\n", program, e.what());
    }
    WriteStatus(block, status);
    return status == EngineBlock::kStatusOk ? 0 : status == EngineBlock::kStatusStopped ? 2 : 1;
}
