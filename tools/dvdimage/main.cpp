// dvdimage: authors a DVD-Video folder with dvdauthor from dvdauthor-style options plus -sfm,
// reporting to the window through the engine block: stage 1 megabytes checked, stage 2 percent.
#include <csignal>

#include <cstdio>
#include <string>
#include <vector>

#include "DvdImage.h"
#include "authoring/AuthoringTool.h"
#include "platform/FileOperations.h"
#include "platform/Process.h"

namespace {

volatile std::sig_atomic_t g_terminated = 0;

void OnTerminate(int) {
    g_terminated = 1;
}

// dvdauthor runs a file name that ends in '|' as a shell command; such a file is handed over
// as an open descriptor instead. Empty when it cannot be opened.
std::string OpenName(const std::string& path) {
    if (path.empty() || path.back() != '|') {
        return path;
    }
    return OpenForChildren(path);
}

}  // namespace

int main(int argc, char** argv) {
    HandleStopSignals(OnTerminate);

    const std::vector<std::string> args(argv + 1, argv + argc);
    AuthoringToolSession session;
    DvdImageRequest request;
    if (const int code =
            BeginToolRun("dvdimage", args, session, &request, ParseDvdImageArguments)) {
        return code;
    }
    std::vector<std::string> openNames;
    for (const DvdImageRequest::Title& title : request.titles) {
        openNames.push_back(OpenName(title.file));
        if (openNames.back().empty()) {
            std::fprintf(stderr, "dvdimage: cannot open %s\n", title.file.c_str());
            session.WriteStatus(EngineBlock::kStatusFailed);
            return 1;
        }
    }
    const std::string format = VideoFormatFor(request);
    if (!format.empty()) {
        SetEnvironmentVariable("VIDEO_FORMAT", format);
    }
    bool fixed = false;
    const ProgramResult outcome = RunProgramByLines(
        DvdAuthorArgv(request, openNames),
        [&](std::string_view line) {
            DvdAuthorProgress progress;
            if (ParseDvdAuthorProgress(line, &progress)) {
                session.Post(progress.stage, progress.value,
                             progress.stage == 2 && progress.value == 100);
                fixed = fixed || (progress.stage == 2 && progress.value == 100);
            } else if (line.starts_with("ERR:")) {
                std::fprintf(stderr, "dvdimage: %.*s\n", static_cast<int>(line.size()),
                             line.data());
            }
        },
        [&] { return session.AbortRequested() || g_terminated != 0; });

    int32_t status = EngineBlock::kStatusFailed;
    if (!outcome.started) {
        std::fprintf(stderr, "dvdimage: cannot start dvdauthor: %s\n", outcome.error.c_str());
    } else if (outcome.stopped) {
        // Only the user's Stop is a stop; a signal from elsewhere leaves an unfinished image.
        status =
            session.AbortRequested() ? EngineBlock::kStatusStopped : EngineBlock::kStatusFailed;
    } else if (outcome.exitCode == 0) {
        if (!fixed) {
            session.Post(2, 100, true);
        }
        status = EngineBlock::kStatusOk;
    } else {
        std::fprintf(stderr, "dvdimage: dvdauthor ended with %d\n", outcome.exitCode);
    }
    session.Flush();
    session.WriteStatus(status);
    return status == EngineBlock::kStatusOk ? 0 : status == EngineBlock::kStatusStopped ? 2 : 1;
}
