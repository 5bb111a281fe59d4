#include "ScriptSource.h"

#include "DecoderScriptInput.h"
#include "GstDiscoverer.h"
#include "platform/Process.h"

namespace {

constexpr int kGstTimeoutMs = 30000;

}  // namespace

ProbeOutcome ProbeScriptSource(const std::string& source, bool decode,
                               const std::function<bool()>& stop, MediaFacts* facts,
                               std::string* error) {
    if (!IsRegularFile(source)) {
        *error = "not a readable file";
        return ProbeOutcome::Failed;
    }
    const ProgramResult inspect = RunProgram(GstInspectCommand(), kGstTimeoutMs, stop);
    if (inspect.stopped) {
        return ProbeOutcome::Stopped;
    }
    if (!inspect.ok()) {
        *error =
            "GStreamer is missing or incomplete (gst-inspect-1.0 uridecodebin matroskamux "
            "videorate failed; gstreamer1.0-tools, -plugins-base, -plugins-good and -libav are "
            "needed)";
        return ProbeOutcome::Failed;
    }
    const std::string uri = FileUri(source);
    const ProgramResult found = RunProgram(DiscovererCommand(uri), kGstTimeoutMs, stop);
    if (found.stopped) {
        return ProbeOutcome::Stopped;
    }
    if (found.started) {
        if (!found.ok() || !ParseDiscovererOutput(found.out, facts)) {
            *error = "GStreamer cannot read " + source;
            return ProbeOutcome::Failed;
        }
    } else if (const ProbeOutcome o = ProbeMedia(source, false, stop, facts, error);
               o != ProbeOutcome::Ok) {
        return o;
    }
    if (decode) {
        const ProgramResult check = RunProgram(
            GstDecodeCheckCommand(uri, facts->hasVideo, facts->hasAudio), kGstTimeoutMs, stop);
        if (check.stopped) {
            return ProbeOutcome::Stopped;
        }
        if (!check.ok()) {
            *error = "GStreamer cannot decode " + source + "\n" + check.err;
            return ProbeOutcome::Failed;
        }
    }
    if (facts->hasVideo) {
        facts->frameRate = kScriptFrameRate;
    }
    return ProbeOutcome::Ok;
}
