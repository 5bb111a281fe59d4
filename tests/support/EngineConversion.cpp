/*
 * Drives the real engine through one identification or one conversion, with the block, port and
 * runner a window would give it. The constructor redirects the runtime and temporary folders and
 * creates the block; Identify and Convert then share that block, the port and the prompter, so
 * they must run one after the other. Message boxes are recorded instead of shown, and their texts
 * end up in *problem when a call fails. The shipped profiles are loaded on first use and kept for
 * the rest of the process.
 */
#include "support/EngineConversion.h"

#include <unistd.h>

#include <atomic>
#include <cstdlib>
#include <cstring>
#include <filesystem>

#include "engine/CommandLine.h"
#include "engine/DecoderScript.h"
#include "engine/EngineRunner.h"
#include "engine/OutputNaming.h"
#include "sources/MediaProbe.h"
#include "support/TempDir.h"

namespace fs = std::filesystem;

namespace {

constexpr int32_t kNotifyWindow = 4242;

// Plays the window's event loop: drains the port.
struct DrainPump : EventPump {
    MessagePort& port;
    explicit DrainPump(MessagePort& p) : port(p) {}
    void PumpMessages() override { port.Drain(); }
};

std::string Messages(const FakePrompter& prompter) {
    std::string text;
    for (const FakePrompter::Shown& s : prompter.shown) {
        text += s.text + "\n";
    }
    return text;
}

ProfileTable LoadShipped() {
    // The folder holds only the working copy that LoadProfiles is given, and goes away when this
    // function returns.
    TempDir dir;
    ProfileTable table;
    std::string error;
    LoadProfiles(ProgramDir() + "/dsp_data.dll", dir / "copy.bin", table, &error);
    return table;
}

}  // namespace

std::string ProgramDir() {
    const char* dir = std::getenv("PROGRAM_DIR");
    // The path may come without a final slash, so callers here add one before a file name.
    return dir != nullptr ? dir : ".";
}

const ProfileTable& ShippedProfiles() {
    // Built on the first call only, so PROGRAM_DIR must be set by then; a later change has no
    // effect.
    static const ProfileTable table = LoadShipped();
    return table;
}

// Gives the first record with that short name, or null when there is none. The pointer stays valid
// because the table is never changed or freed while tests run.
const ProfileRecord* FindShippedProfile(const std::string& shortname) {
    for (const ProfileRecord& r : ShippedProfiles().records) {
        if (r.profile_shortname == shortname) {
            return &r;
        }
    }
    return nullptr;
}

EngineConversion::EngineConversion(const std::string& runtime) : runtime_(runtime) {
    static std::atomic<int> count{0};
    blockName_ = "Media_Test_" + std::to_string(::getpid()) + "_" + std::to_string(++count);
    // The old values are copied before setenv replaces them. The flags tell an unset variable from
    // an empty one, so the destructor can unset it again.
    if (const char* old = std::getenv("XDG_RUNTIME_DIR")) {
        oldRuntime_ = old;
        hadRuntime_ = true;
    }
    if (const char* old = std::getenv("TMPDIR")) {
        oldTemp_ = old;
        hadTemp_ = true;
    }
    ::setenv("XDG_RUNTIME_DIR", runtime.c_str(), 1);
    // The engine's own temporary files stay in the test's folder too.
    ::setenv("TMPDIR", runtime.c_str(), 1);
    // If the block can't be created, block_ stays null, and Identify and Convert report that
    // instead of starting anything.
    if (memory_.Create(blockName_, EngineBlock::kSize) == 1) {
        block_ = static_cast<EngineBlock*>(memory_.Data());
    }
    port_.Bind(blockName_, kNotifyWindow);
}

EngineConversion::~EngineConversion() {
    auto restore = [](const char* name, bool had, const std::string& value) {
        if (had) {
            ::setenv(name, value.c_str(), 1);
        } else {
            ::unsetenv(name);
        }
    };
    restore("XDG_RUNTIME_DIR", hadRuntime_, oldRuntime_);
    restore("TMPDIR", hadTemp_, oldTemp_);
}

bool EngineConversion::Identify(const std::string& path, SourceItem* item, std::string* problem) {
    if (block_ == nullptr) {
        *problem = "no block";
        return false;
    }
    DrainPump pump(port_);
    EngineRunner runner(prompter_, pump, "converter");
    const DecoderScript script(runtime_, "https://example.com/order");
    const std::string temp = runtime_ + "probe/";
    fs::create_directories(temp);
    // The probe reports a source by calling appendSource, not by a result. The flag records
    // whether that happened, so if it stays false the source was refused and *item is left
    // untouched.
    bool added = false;
    MediaProbe::Context c;
    c.prompter = &prompter_;
    c.runner = &runner;
    c.block = block_;
    c.script = &script;
    c.notifyWindow = kNotifyWindow;
    c.blockName = blockName_;
    c.appTitle = "converter";
    c.tempFolder = temp;
    c.enginePath = ProgramDir() + "/rav";
    c.appendSource = [&](const SourceItem& s) {
        *item = s;
        added = true;
    };
    // Drops the boxes of earlier calls, so that *problem holds only messages from this one.
    prompter_.shown.clear();
    MediaProbe(c).ProbeSource(path, 1);
    if (!added) {
        *problem = "refused: " + Messages(prompter_);
    }
    return added;
}

std::string EngineConversion::Convert(const ProfileRecord& p, const SourceItem& item,
                                      const ProfileChoice& choice, const std::string& folder,
                                      std::string* problem) {
    if (block_ == nullptr) {
        *problem = "no block";
        return "";
    }
    // Both paths are joined by plain appending, so folder has to end in a slash.
    fs::create_directories(folder + "temp");
    const std::string output = MakeOutputName(p, item.path, folder, folder + "temp/");
    const DecoderScript script(runtime_, "https://example.com/order");
    prompter_.shown.clear();
    const EngineArgumentsInput in{
        item,    p, choice, 8, 1, false, blockName_, 0, 0, output, OutputExtension(p, item.path),
        runtime_};
    const std::string text = BuildEngineArguments(in, script, prompter_, "converter");
    // Clears what an earlier run left in the block. It has to come before the fields below are
    // set, or it would wipe them too.
    std::memset(static_cast<void*>(block_), 0, EngineBlock::kSize);
    block_->notifyWindow = kNotifyWindow;
    WriteAbortRequest(*block_, 0);
    block_->convertMode = 1;
    // Set to failure before the start, so an engine that crashes without reporting is not read as
    // a success.
    block_->status = EngineBlock::kStatusFailed;
    // The length of the chosen range, not of the file: a range from 10 to 70 gives 60.
    block_->totalSeconds = item.endTime - item.startTime;
    DrainPump pump(port_);
    EngineRunner runner(prompter_, pump, "converter");
    if (runner.StartTool(ProgramDir() + "/rav", text) != 1) {
        *problem = "the engine did not start";
        return "";
    }
    runner.WaitForTool(50);
    // Success needs all three: the engine reported it, the output file exists, and no message box
    // came up, even while the arguments were being built.
    if (block_->status != EngineBlock::kStatusOk || !fs::exists(output) ||
        !prompter_.shown.empty()) {
        *problem = "the engine failed (status " + std::to_string(block_->status) + ") on:" + text +
                   "\n" + Messages(prompter_);
        return "";
    }
    return output;
}
