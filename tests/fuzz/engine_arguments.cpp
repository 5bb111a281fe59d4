// The engine's MEncoder-style argument reader over any argument text the window could pass, and
// the FFmpeg command made of what it accepts.
#include <string>
#include <vector>

#include "DecoderScriptInput.h"
#include "EngineArguments.h"
#include "FfmpegCommand.h"
#include "FuzzInput.h"
#include "engine/ArgumentText.h"

namespace {

// FFmpeg must take every name for a file: never for an option, never for a protocol.
bool PlainName(const std::string& name) {
    return name.empty() || name.front() == '/' || name.starts_with("./");
}

void CheckCommand(const std::vector<std::string>& cmd, const std::string& output) {
    FUZZ_CHECK(!cmd.empty() && cmd.front() == "ffmpeg");
    FUZZ_CHECK(cmd.back() == output);
    for (std::size_t i = 0; i + 1 < cmd.size(); ++i) {
        if (cmd[i] == "-i") {
            FUZZ_CHECK(cmd[i + 1] == "pipe:0" || PlainName(cmd[i + 1]));
        }
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
    FuzzInput in(data, size);
    const std::vector<std::string> args = SplitArgumentText(in.Rest());

    EngineRequest request;
    std::string error;
    if (!ParseEngineArguments(args, &request, &error)) {
        FUZZ_CHECK(!error.empty());
        return 0;
    }
    FUZZ_CHECK(!request.inputs.empty());
    const std::string output = "/tmp/fuzz-output.part";
    const bool listFile = request.inputs.size() > 1 && request.copyVideo && request.copyAudio;
    const std::vector<std::string> inputs =
        listFile ? std::vector<std::string>{"/tmp/fuzz-list.txt"} : std::vector<std::string>{};
    CheckCommand(BuildFfmpegCommand(request, inputs, output), output);
    if (request.inputs.size() == 1) {
        std::vector<std::string> piped =
            BuildFfmpegCommand(request, {"pipe:0"}, output, "matroska");
        MoveTrimsAfterPipeInput(&piped);
        CheckCommand(piped, output);
    }
    const std::string list = ConcatListText(request.inputs);
    FUZZ_CHECK(list.empty() || list.starts_with("ffconcat version 1.0\n"));
    return 0;
}
