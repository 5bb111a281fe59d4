/*
 * Runs one engine request, either identifying an input or converting inputs to an output file, and
 * returns a status from EngineBlock. RunEngine picks the path by the block's convert mode. Convert
 * prepares subtitles and output, builds the encoder command for a decoder script, a join or a
 * single file, works out the length for the progress and hands the job to RunConversion. The stop
 * callback is passed down through probing and running. Messages go to stderr, while facts,
 * progress and the output path reach the window through the block and its port.
 */
#include "Engine.h"

#include <algorithm>
#include <cstdio>
#include <optional>

#include "ConversionRun.h"
#include "DecoderScriptInput.h"
#include "FfmpegCommand.h"
#include "Identify.h"
#include "InputAdaptation.h"
#include "JoinList.h"
#include "OutputFile.h"
#include "PicturePlan.h"
#include "ScriptSource.h"
#include "SoundPlan.h"
#include "SubtitleText.h"
#include "platform/MessagePort.h"

namespace {

void Complain(const std::string& message) {
    std::fprintf(stderr, "engine: %s\n", message.c_str());
}

int StatusOf(ProbeOutcome outcome) {
    return outcome == ProbeOutcome::Ok        ? EngineBlock::kStatusOk
           : outcome == ProbeOutcome::Stopped ? EngineBlock::kStatusStopped
                                              : EngineBlock::kStatusFailed;
}

int Identify(const EngineRequest& request, EngineBlock& block, const std::function<bool()>& stop) {
    if (request.inputs.empty()) {
        Complain("no input to identify");
        return EngineBlock::kStatusFailed;
    }
    const std::string& input = request.inputs.front();
    // Emptied before probing, so a failed or stopped probe leaves no facts of an earlier input in
    // the block.
    FillBlock(MediaFacts{}, block);
    MediaFacts facts;
    std::string error;
    const std::optional<std::string> source = ReadDecoderScript(input);
    // A decoder script is probed through the source it names, any other file directly.
    const ProbeOutcome outcome = source ? ProbeScriptSource(*source, true, stop, &facts, &error)
                                        : ProbeMedia(input, true, stop, &facts, &error);
    if (outcome == ProbeOutcome::Failed) {
        // The decoder script is the engine's own file: the user knows the source it names.
        Complain("cannot identify " + source.value_or(input) + ": " + error);
    }
    if (outcome == ProbeOutcome::Ok) {
        FillBlock(facts, block);
    }
    return StatusOf(outcome);
}

// The length the progress is measured against: the window's, else the requested length, else
// what the inputs last (from the start asked for).
double TotalSeconds(const EngineRequest& request, const EngineBlock& block,
                    const std::vector<double>& durations) {
    if (block.totalSeconds > 0) {
        return block.totalSeconds;
    }
    if (request.length && *request.length > 0) {
        return *request.length;
    }
    double total = 0;
    for (double d : durations) {
        total += d;
    }
    return request.start ? std::max(0.0, total - *request.start) : total;
}

int Convert(const EngineRequest& asked, EngineBlock& block, const std::string& blockName,
            const std::function<bool()>& stop) {
    if (asked.inputs.empty()) {
        Complain("no input to convert");
        return EngineBlock::kStatusFailed;
    }
    // Works on a copy, since the steps below change paths and options; the original is still
    // needed for the error text at the end.
    EngineRequest request = asked;
    // This object, the output and the join list stay alive until the function returns, because the
    // command RunConversion plays carries their paths.
    SubtitleText subtitleText;
    if (request.subtitle && !request.subtitle->file.empty()) {
        // A file the copy cannot be made of goes as it is: the encoder then names the fault.
        std::string ignored;
        if (subtitleText.Write(request.subtitle->file, request.subtitle->codePage, &ignored)) {
            request.subtitle->file = subtitleText.path();
            // The copy is already UTF-8, so a code page left here would have it converted a second
            // time.
            request.subtitle->codePage.clear();
        }
    }
    OutputFile output(request.output);
    std::string error;
    if (!output.Reserve(&error)) {
        Complain(error);
        return EngineBlock::kStatusFailed;
    }
    const bool join = request.inputs.size() > 1;
    ConversionJob job;
    job.cpuUsage = block.cpuUsage;
    std::vector<double> durations;
    // Mirrors the first two tests of TotalSeconds and must change with them, or the total would be
    // summed from durations that were not collected.
    const bool needDurations = block.totalSeconds <= 0 && !(request.length && *request.length > 0);
    JoinList list;

    // Only a single input is tried as a decoder script; the members of a join are not.
    const std::optional<std::string> source =
        join ? std::nullopt : ReadDecoderScript(request.inputs.front());
    if (source) {
        MediaFacts facts;
        if (const ProbeOutcome o = ProbeScriptSource(*source, false, stop, &facts, &error);
            o != ProbeOutcome::Ok) {
            Complain(error);
            return StatusOf(o);
        }
        durations.push_back(facts.duration);
        // The flags name only the kinds of stream the probe found, so the pipeline does not wait
        // for one the source lacks.
        job.decoder = GstDecodeCommand(FileUri(*source), facts.hasVideo, facts.hasAudio);
        // The pipe carries the source's first streams only; subtitles come from the file itself.
        EngineRequest piped = request;
        piped.inputs = {*source};
        piped.inputFacts = std::make_shared<const InputFacts>(InputFacts{{facts}});
        // A track number asked for refers to the file, not to the pipe with its single sound
        // stream, so it is reset.
        piped.audioTrack = -1;
        PlanPicture(facts, &piped);
        PlanSound(facts, &piped);
        job.encoder = BuildFfmpegCommand(piped, {"pipe:0"}, output.temporaryPath(), "matroska");
        // Must follow the building of the command, because it rewrites the finished argument list.
        MoveTrimsAfterPipeInput(&job.encoder);
    } else if (const ProbeOutcome o = AdaptToInputs(&request, stop); o != ProbeOutcome::Ok) {
        return StatusOf(o);
    } else if (join && request.copyVideo && request.copyAudio) {
        if (!list.Write(request.inputs, &error)) {
            Complain(error);
            return EngineBlock::kStatusError;
        }
        // When both streams are copied, the list is the one input; a join that encodes anything
        // passes its files separately in the last branch.
        job.encoder = BuildFfmpegCommand(request, {list.path()}, output.temporaryPath());
    } else if (!join) {
        // The source's shape, turn, depth and fields decide the picture's filters.
        EngineRequest planned = request;
        // The plan needs the facts of exactly one piece; without them the command is built from
        // the request as it stands.
        if (request.inputFacts && request.inputFacts->pieces.size() == 1) {
            const MediaFacts& facts = request.inputFacts->pieces.front();
            PlanPicture(facts, &planned);
            PlanSound(facts, &planned);
        }
        job.encoder = BuildFfmpegCommand(planned, planned.inputs, output.temporaryPath());
    } else {
        job.encoder = BuildFfmpegCommand(request, request.inputs, output.temporaryPath());
    }
    if (!source && durations.empty() && request.inputFacts &&
        request.inputFacts->pieces.size() == request.inputs.size()) {
        for (const MediaFacts& facts : request.inputFacts->pieces) {
            durations.push_back(facts.duration);
        }
    }
    if (!source && needDurations && durations.empty()) {
        for (const std::string& input : request.inputs) {
            MediaFacts facts;
            std::string ignored;
            // Only a stop ends the conversion here. A failed probe affects nothing but the
            // progress, so its error is dropped.
            if (ProbeMedia(input, false, stop, &facts, &ignored) == ProbeOutcome::Stopped) {
                return EngineBlock::kStatusStopped;
            }
            durations.push_back(facts.duration);
        }
    }
    // Finer than FFmpeg's default half second, so the bar moves smoothly on short runs.
    if (std::find(job.encoder.begin(), job.encoder.end(), "-stats_period") == job.encoder.end()) {
        job.encoder.insert(job.encoder.begin() + 1, {"-stats_period", "0.2"});
    }
    job.totalSeconds = TotalSeconds(request, block, durations);
    ConversionHooks hooks;
    hooks.shouldStop = stop;
    // Captures by reference, so the hook must not be called after this function returns.
    hooks.progress = [&](int value) {
        PostPortMessage(blockName, block.notifyWindow, {kEngineProgressMessage, 0, value});
    };
    const int status = RunConversion(job, output, hooks, &error);
    if (status == EngineBlock::kStatusOk) {
        SetOutputPath(block, output.finalPath());
    } else if (status != EngineBlock::kStatusStopped) {
        if (request.subtitle && asked.subtitle && request.subtitle->file != asked.subtitle->file) {
            // The user knows their subtitle file, not the engine's UTF-8 copy of it.
            const std::string& copy = request.subtitle->file;
            for (std::size_t at = error.find(copy); at != std::string::npos;
                 at = error.find(copy, at + asked.subtitle->file.size())) {
                error.replace(at, copy.size(), asked.subtitle->file);
            }
        }
        Complain(error);
    }
    return status;
}

}  // namespace

int RunEngine(const EngineRequest& request, EngineBlock& block,
              const std::function<bool()>& shouldStop) {
    // Mode 0 identifies; any other value converts.
    if (block.convertMode == 0) {
        return Identify(request, block, shouldStop);
    }
    return Convert(request, block, request.blockName, shouldStop);
}
