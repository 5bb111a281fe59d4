#include "EngineRunner.h"

#include <cctype>
#include <optional>
#include <vector>

#include "ArgumentText.h"

std::string EngineProgramPath(const std::string& appFolder, int isSubEdition) {
    return appFolder + (isSubEdition == 1 ? "rav" : "dede");
}

namespace {

bool NamesAFault(const std::string& line) {
    std::string lower = line;
    for (char& c : lower) {
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    }
    for (const char* word : {"error", "unable", "invalid", "fail", "no such", "cannot", "could not",
                             "denied", "not divisible", "not found"}) {
        if (lower.find(word) != std::string::npos) {
            return true;
        }
    }
    return false;
}

}  // namespace

std::string ToolFailureReason(const std::vector<std::string>& lines, const std::string& program) {
    const std::size_t slash = program.rfind('/');
    const std::string name = slash == std::string::npos ? program : program.substr(slash + 1);
    auto own = [&](const std::string& line) -> std::size_t {
        // The engine's run speaks as "engine", whichever name it was started by.
        for (const std::string& who : {name, std::string("engine")}) {
            if (line.rfind(who + ": ", 0) == 0) {
                return who.size() + 2;
            }
        }
        return 0;
    };
    // FFmpeg's word on its statistics period comes before any error and explains none.
    auto notice = [](const std::string& line) {
        return line.rfind("ffmpeg stats and -progress period", 0) == 0;
    };
    for (std::size_t i = lines.size(); i-- > 0;) {
        const std::size_t at = own(lines[i]);
        if (at == 0) {
            continue;
        }
        std::string reason = lines[i].substr(at);
        if (!reason.empty() && reason.back() == ':') {
            // The lines it introduces: the first that names a fault, else the first at all.
            std::size_t pick = lines.size();
            for (std::size_t j = i + 1; j < lines.size(); ++j) {
                if (notice(lines[j])) {
                    continue;
                }
                if (pick == lines.size()) {
                    pick = j;
                }
                if (NamesAFault(lines[j])) {
                    pick = j;
                    break;
                }
            }
            if (pick < lines.size()) {
                reason += " " + lines[pick];
            }
        }
        return reason;
    }
    return lines.empty() ? std::string() : lines.back();
}

int EngineRunner::StartTool(const std::string& program, const std::string& argumentText) {
    std::vector<std::string> argv = SplitArgumentText(argumentText);
    argv.insert(argv.begin(), program);
    program_ = program;
    endedByForce_ = false;
    started_ = false;
    SpawnOptions options;
    // The tool's reasons are kept for the user; its other output stays the window's.
    options.err = SpawnOptions::kPipe;
    // A window that dies, however it dies, leaves no tool working on for nobody.
    options.onParentDeath = ParentDeath::Stop;
    options.group = staysInSession_ ? SpawnOptions::kNewGroup : SpawnOptions::kOwnSession;
    std::string error;
    if (!process_.Start(argv, options, &error)) {
        prompter_.Show("Error! Fail to load " + program + " .", errorTitle_, Prompter::Buttons::Ok,
                       Prompter::Icon::None);
        return 0;
    }
    started_ = true;
    return 1;
}

void EngineRunner::WaitForTool(int sliceMs, EngineBlock* abortWatch) {
    using Clock = std::chrono::steady_clock;
    std::optional<Clock::time_point> stopAsked, terminated;
    while (true) {
        process_.DrainErrors();
        if (process_.Reap()) {
            break;
        }
        const auto now = Clock::now();
        if (!stopAsked && abortWatch != nullptr && ReadAbortRequest(*abortWatch) != 0) {
            stopAsked = now;
        }
        if (stopAsked && pump_.EndToolAtOnce()) {
            process_.Kill();
            endedByForce_ = true;
            break;
        }
        if (stopAsked && !terminated && now - *stopAsked >= stopGrace_) {
            // A stopped (paused) tool takes the request once it runs again.
            process_.Signal(GroupSignal::Terminate);
            process_.Signal(GroupSignal::Resume);
            terminated = now;
            endedByForce_ = true;
        }
        if (terminated && now - *terminated >= kTerminateGrace) {
            process_.Kill();
            break;
        }
        pump_.PumpUntilReadable({process_.exitFd(), process_.errFd()}, sliceMs);
    }
    process_.DrainErrors();
    process_.CloseErr();
    // Messages the tool posted just before it ended still belong to this run.
    pump_.PumpMessages();
}

ToolReport EngineRunner::lastReport() const {
    ToolReport report;
    if (!started_) {
        return report;
    }
    report.lines = process_.errors().Lines();
    report.reason = ToolFailureReason(report.lines, program_);
    return report;
}
