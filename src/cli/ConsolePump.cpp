#include "ConsolePump.h"

#include <csignal>

#include "platform/Process.h"

namespace {

volatile std::sig_atomic_t g_stopRequested = 0;

void OnStopSignal(int) {
    g_stopRequested = 1;
}

}  // namespace

void InstallStopRequest() {
    HandleStopSignals(OnStopSignal);
}

bool StopRequested() {
    return g_stopRequested != 0;
}

void SetStopRequested(bool requested) {
    g_stopRequested = requested ? 1 : 0;
}

void ConsolePump::PumpMessages() {
    if (port_.fd() >= 0 && port_.WaitReadable(0)) {
        for (const PortMessage& m : port_.Drain()) {
            if (m.message == kEngineProgressMessage && onProgress_) {
                onProgress_(m.wParam, m.lParam);
            }
        }
    }
    if (StopRequested() && block_ != nullptr) {
        WriteAbortRequest(*block_, 1);
    }
}
