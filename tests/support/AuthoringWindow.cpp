/*
 * Sets up the shared block, message port and runtime folder that an engine tool expects from its
 * window, then runs tools against them and collects their progress. The runtime variable is
 * changed before the block and port are opened, and restored after they are closed. PumpMessages
 * is the one place where the port is emptied, whether the runner or RunCaptured calls it.
 */
#include "support/AuthoringWindow.h"

#include <dirent.h>
#include <stdlib.h>
#include <unistd.h>

#include <chrono>
#include <fstream>
#include <sstream>

#include "engine/ArgumentText.h"
#include "platform/Process.h"

namespace {

// Together with the process id this keeps block names apart, both between windows of one process
// and between test programs running at once.
int g_windows = 0;

}  // namespace

AuthoringWindow::AuthoringWindow()
    : blockName_("Authoring_Test_" + std::to_string(::getpid()) + "_" +
                 std::to_string(++g_windows)),
      runner_(prompter_, *this, "converter") {
    if (const char* old = std::getenv("XDG_RUNTIME_DIR")) {
        hadRuntime_ = true;
        savedRuntime_ = old;
    }
    // Tools inherit it, so they find this window's port.
    ::setenv("XDG_RUNTIME_DIR", runtime_.path().c_str(), 1);
    memory_.Create(blockName_, EngineBlock::kSize);
    port_.Bind(blockName_, 4242);
    block().notifyWindow = 4242;
    // Failure is set in advance, so a tool that dies before writing its status is not taken for a
    // success.
    block().status = EngineBlock::kStatusFailed;
}

AuthoringWindow::~AuthoringWindow() {
    port_.Close();
    memory_.Close();
    if (hadRuntime_) {
        ::setenv("XDG_RUNTIME_DIR", savedRuntime_.c_str(), 1);
    } else {
        ::unsetenv("XDG_RUNTIME_DIR");
    }
}

void AuthoringWindow::PumpMessages() {
    ++pumps;
    for (const PortMessage& m : port_.Drain()) {
        if (m.message == kEngineProgressMessage) {
            progress.push_back({m.wParam, m.lParam});
        }
    }
    // The hook runs after the messages are stored, so it already sees the progress of this pump.
    if (onPump) {
        onPump();
    }
}

std::vector<int> AuthoringWindow::Values(int stage) const {
    std::vector<int> values;
    for (const Progress& p : progress) {
        if (p.stage == stage) {
            values.push_back(p.value);
        }
    }
    return values;
}

int AuthoringWindow::RunCaptured(const std::string& program, const std::string& argumentText,
                                 int timeoutMs) {
    std::vector<std::string> argv = SplitArgumentText(argumentText);
    argv.insert(argv.begin(), program);
    output_.clear();
    ChildProcess child;
    std::string error;
    if (!child.Start(argv, &error, true)) {
        return -1;
    }
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    bool more = true;
    while (true) {
        if (more) {
            more = child.ReadOutput(20, &output_);
        }
        // While output is open, ReadOutput's 20 ms paces the loop. Once it ends, the wait takes
        // over that delay, which keeps the loop from spinning.
        if (child.Wait(more ? 0 : 20)) {
            while (more) {
                const std::size_t before = output_.size();
                // Reading stops when a pass adds nothing, so a pipe still held open by another
                // process can't keep this loop going.
                more = child.ReadOutput(0, &output_) && output_.size() != before;
            }
            break;
        }
        PumpMessages();
        if (std::chrono::steady_clock::now() > end) {
            child.Kill();
            return -1;
        }
    }
    // Picks up messages the tool posted between the last pump and its exit.
    PumpMessages();
    return child.exitCode();
}

std::string ProgramDir() {
    const char* dir = std::getenv("PROGRAM_DIR");
    std::string path = dir != nullptr ? dir : "";
    // An unset variable stays an empty path; adding the slash would turn it into the root folder.
    if (!path.empty() && path.back() != '/') {
        path += '/';
    }
    return path;
}
