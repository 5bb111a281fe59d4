/*
 * Reports a tool's progress to the window by port messages and its outcome by a status in shared
 * memory. Post thins out the values and holds the newest one back, Flush sends what is held, and
 * Send does the posting. Open must succeed first, since the others reach into the opened block.
 */
#include "AuthoringTool.h"

#include <atomic>
#include <thread>

#include "platform/MessagePort.h"

bool AuthoringToolSession::Open(const std::string& blockName) {
    blockName_ = blockName;
    return !blockName.empty() && memory_.Open(blockName, EngineBlock::kSize) == 1;
}

void AuthoringToolSession::Post(int stage, int value, bool last) {
    const bool same = pending_ ? stage == pendingStage_ && value == pendingValue_
                               : stage == sentStage_ && value == sentValue_;
    if (same) {
        return;
    }
    const bool newStage = stage != (pending_ ? pendingStage_ : sentStage_);
    if (newStage) {
        Flush();
    }
    // With 40 sent at 0 ms, 41 at 30 ms is held, 42 at 60 ms replaces it, and 43 at 110 ms goes
    // out while 42 is dropped. No timer sends a held value; it waits for the next Post or Flush.
    if (newStage || last ||
        std::chrono::steady_clock::now() - sentAt_ >= std::chrono::milliseconds(100)) {
        pending_ = false;
        Send(stage, value, newStage || last);
    } else {
        pending_ = true;
        pendingStage_ = stage;
        pendingValue_ = value;
    }
}

void AuthoringToolSession::Flush() {
    if (pending_) {
        pending_ = false;
        Send(pendingStage_, pendingValue_, true);
    }
}

void AuthoringToolSession::Send(int stage, int value, bool mustArrive) {
    sentStage_ = stage;
    sentValue_ = value;
    sentAt_ = std::chrono::steady_clock::now();
    const PortMessage message{kEngineProgressMessage, static_cast<int32_t>(stage), value};
    // An ordinary value gets one attempt; one that must arrive is retried up to 40 times, 5 ms
    // apart, so for about 200 ms.
    for (int tries = 0;
         !PostPortMessage(blockName_, block().notifyWindow, message) && mustArrive && tries < 40;
         ++tries) {
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
}

void AuthoringToolSession::WriteStatus(int32_t status) {
    std::atomic_ref<int32_t>(block().status).store(status, std::memory_order_release);
}

std::string FindBlockName(const std::vector<std::string>& args) {
    // A -sfm at the very end has no value and yields an empty name, which Open refuses.
    for (std::size_t i = 0; i + 1 < args.size(); ++i) {
        if (args[i] == "-sfm") {
            return args[i + 1];
        }
    }
    return {};
}
