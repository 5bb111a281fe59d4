// A stand-in tool that speaks the block and port protocol, for batch and runner logic:
//   fake_tool -sfm NAME [-progress 10,500,...] [-stage N] [-interval MS] [-status N]
//             [-no-status] [-wait-abort] [-crash] [anything else is ignored]
#include <signal.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "engine/EngineBlock.h"
#include "platform/MessagePort.h"
#include "platform/SharedMemory.h"

int main(int argc, char** argv) {
    std::string block;
    std::vector<int> progress;
    int stage = 0, interval = 20, status = 0;
    bool writeStatus = true, waitAbort = false, crash = false;
    for (int i = 1; i < argc; ++i) {
        const std::string a = argv[i];
        const bool hasValue = i + 1 < argc;
        if (a == "-sfm" && hasValue) {
            block = argv[++i];
        } else if (a == "-progress" && hasValue) {
            for (char* p = std::strtok(argv[++i], ","); p != nullptr;
                 p = std::strtok(nullptr, ",")) {
                progress.push_back(std::atoi(p));
            }
        } else if (a == "-stage" && hasValue) {
            stage = std::atoi(argv[++i]);
        } else if (a == "-interval" && hasValue) {
            interval = std::atoi(argv[++i]);
        } else if (a == "-status" && hasValue) {
            status = std::atoi(argv[++i]);
        } else if (a == "-no-status") {
            writeStatus = false;
        } else if (a == "-wait-abort") {
            waitAbort = true;
        } else if (a == "-crash") {
            crash = true;
        }
    }
    SharedMemory memory;
    if (!memory.Open(block, EngineBlock::kSize)) {
        return 3;
    }
    auto* b = static_cast<EngineBlock*>(memory.Data());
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
    if (writeStatus) {
        b->status = status;
    }
    return status == 0 ? 0 : 1;
}
