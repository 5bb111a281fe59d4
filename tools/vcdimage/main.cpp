// vcdimage: builds a VCD or SVCD BIN/CUE image with vcdxbuild from a videocd XML description,
// reporting to the window through the engine block: stage 3 scanning, stage 4 writing.
#include <csignal>

#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "VcdImage.h"
#include "authoring/AuthoringTool.h"
#include "platform/PathUtils.h"
#include "platform/Process.h"

namespace {

// Set in the signal handler and polled by the abort callback in main; volatile sig_atomic_t is a
// type the language lets a handler write.
volatile std::sig_atomic_t g_terminated = 0;

void OnTerminate(int) {
    g_terminated = 1;
}

// A file that cannot be opened gives an empty string, not an error. Binary mode keeps line endings
// as they are, so a CUE sheet can be compared and written back unchanged.
std::string ReadText(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

// An unreadable file counts as 0 instead of being skipped, because ScanProgress pairs sizes with
// ids by position and a gap would shift every later item.
std::vector<int64_t> ItemSizes(const std::string& description) {
    std::vector<int64_t> sizes;
    for (const std::string& src : DescriptionSources(ReadText(description))) {
        uint64_t size = 0;
        sizes.push_back(GetFileSize64(src, &size) ? static_cast<int64_t>(size) : 0);
    }
    return sizes;
}

// Scan and Write lines are refused here, so without -p they fall through main's first two branches
// and are dropped.
bool PassedOn(const VcdxbuildLine& line) {
    if (line.kind == VcdxbuildLine::Kind::Log) {
        return line.level == "error" || line.level == "critical";
    }
    // Parser messages come as plain lines; the "++ WARN:" kind are remarks.
    return line.kind == VcdxbuildLine::Kind::Other && !line.text.empty() &&
           !line.text.starts_with("++ WARN") && !line.text.starts_with("++ INFO") &&
           !line.text.starts_with("++ VERBOSE") && !line.text.starts_with("++ DEBUG");
}

}  // namespace

int main(int argc, char** argv) {
    HandleStopSignals(OnTerminate);

    const std::vector<std::string> args(argv + 1, argv + argc);
    AuthoringToolSession session;
    VcdImageRequest request;
    if (const int code =
            BeginToolRun("vcdimage", args, session, &request, ParseVcdImageArguments)) {
        return code;
    }
    ScanProgress scan(ItemSizes(request.description));
    const ProgramResult outcome = RunProgramByLines(
        VcdxbuildArgv(request),
        [&](std::string_view text) {
            const VcdxbuildLine line = ParseVcdxbuildLine(text);
            if (line.kind == VcdxbuildLine::Kind::Scan && request.progress) {
                const int percent = scan.Percent(line.id, line.position, line.size);
                session.Post(3, percent, percent == 100);
            } else if (line.kind == VcdxbuildLine::Kind::Write && request.progress) {
                session.Post(4, WritePercent(line.position, line.size));
            } else if (PassedOn(line)) {
                std::fprintf(stderr, "vcdimage: %s\n", line.text.c_str());
            }
        },
        [&] { return session.AbortRequested() || g_terminated != 0; });

    // Failure is the default, so the branches that only print a message leave it standing.
    int32_t status = EngineBlock::kStatusFailed;
    if (!outcome.started) {
        std::fprintf(stderr, "vcdimage: cannot start vcdxbuild: %s\n", outcome.error.c_str());
    } else if (outcome.stopped) {
        // A stop requested through the session gives exit code 2; a signal alone counts as failure
        // and gives 1.
        status =
            session.AbortRequested() ? EngineBlock::kStatusStopped : EngineBlock::kStatusFailed;
    } else if (outcome.exitCode != 0) {
        // An exit code of 0 is not enough: both files must also exist.
        std::fprintf(stderr, "vcdimage: vcdxbuild ended with %d\n", outcome.exitCode);
    } else if (!FileExists(request.cueFile) || !FileExists(request.binFile)) {
        std::fprintf(stderr, "vcdimage: vcdxbuild left no image\n");
    } else {
        const std::string cue = ReadText(request.cueFile);
        const std::string relative = CueWithRelativeBin(cue, request.cueFile, request.binFile);
        // The sheet is already in memory when the file is truncated, and an unchanged one is not
        // rewritten.
        if (relative != cue) {
            std::ofstream(request.cueFile, std::ios::binary | std::ios::trunc) << relative;
        }
        if (request.progress) {
            // The last Write line may fall short of 100, so completion is posted once the image is
            // found.
            session.Post(4, 100, true);
        }
        status = EngineBlock::kStatusOk;
    }
    // Progress is flushed first so that the status comes last.
    session.Flush();
    session.WriteStatus(status);
    return status == EngineBlock::kStatusOk ? 0 : status == EngineBlock::kStatusStopped ? 2 : 1;
}
