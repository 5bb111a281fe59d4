/*
 * Counts stop signals in one process-wide counter; each pump passes progress on to the handler
 * and, while a stop is wanted, writes the abort request into the block.
 */
#include "ConsolePump.h"

#include <csignal>

#include "platform/Process.h"

namespace {

volatile std::sig_atomic_t g_stopRequests = 0;

// Touches nothing but the sig_atomic_t counter, as a signal handler may, and stops at 2.
void OnStopSignal(int) {
    if (g_stopRequests < 2) {
        g_stopRequests = g_stopRequests + 1;
    }
}

}  // namespace

void InstallStopRequest() {
    HandleStopSignals(OnStopSignal);
}

bool StopRequested() {
    return g_stopRequests != 0;
}

bool StopRequestedAgain() {
    return g_stopRequests >= 2;
}

void SetStopRequested(bool requested) {
    g_stopRequests = requested ? 1 : 0;
}

void ConsolePump::PumpMessages() {
    if (port_.fd() >= 0 && port_.WaitReadable(0)) {
        for (const PortMessage& m : port_.Drain()) {
            if (m.message == kEngineProgressMessage && onProgress_) {
                onProgress_(m.wParam, m.lParam);
            }
        }
    }
    if (StopRequested() && resumeSessionOnStop_) {
        resumeSessionOnStop_ = false;
        SignalSession(CurrentProcessId(), GroupSignal::Resume);
    }
    if (StopRequested() && block_ != nullptr) {
        WriteAbortRequest(*block_, 1);
    }
}

void ConsolePump::PumpUntilReadable(const std::vector<int>& fds, int timeoutMs) {
    std::vector<int> watched = fds;
    watched.push_back(port_.fd());
    // A stop signal cuts the wait short, so the abort request goes out at once.
    if (!StopRequested() || block_ == nullptr || ReadAbortRequest(*block_) != 0) {
        // Once the block holds the request, waiting goes on as usual, so the loop does not spin
        // while the tool winds down.
        WaitReadable(watched, timeoutMs);
    }
    PumpMessages();
}
