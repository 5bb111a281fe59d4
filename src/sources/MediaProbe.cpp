/*
 * Finds out whether the engine can read a file by running a short test encode, then turns what the
 * run left in the engine block into a SourceItem. ProbeSource leads the way: a size check, a test
 * on the file itself, a test through the decoder script, and a check that there is a picture. Each
 * run clears the block first, so it describes only the latest run and must be read before the next
 * one starts. A refused file adds no item.
 */
#include "MediaProbe.h"

#include <cstdio>
#include <cstring>
#include <ctime>

#include "engine/ArgumentText.h"
#include "platform/PathUtils.h"

namespace {

// Inserts the path by text search and not through printf, so a '%' in a file name stays as it is.
// The format must contain "%s"; only the first one is replaced.
std::string WithPath(const char* format, const std::string& path) {
    std::string out;
    const char* at = std::strstr(format, "%s");
    out.append(format, at);
    out += path;
    out += at + 2;
    return out;
}

}  // namespace

std::string MediaProbe::IdentifyArguments(const std::string& blockName, const std::string& input,
                                          const std::string& output) {
    // The arguments travel as one text, so the block name and both paths are quoted against
    // blanks. The end position keeps the run short however long the source is.
    return " -sfm " + QuoteArgument(blockName) + " -endpos 3 " + QuoteArgument(input) +
           " -oac mp3lame -ovc lavc -of mpeg -lameopts abr:br=192:mode=0"
           " -lavcopts vcodec=mpeg1video:keyint=12 -mpegopts format=mpeg1 -ofps 23.976025 -o " +
           QuoteArgument(output);
}

int32_t MediaProbe::EstimateVideoBitrate(uint64_t fileSize, uint32_t duration,
                                         int32_t audioBitrate) {
    if (duration == 0) {
        return 0;
    }
    // For example, 10485760 bytes over 100 seconds make 819.2 kbit/s; less 192 for the sound, 627
    // remain after truncation.
    const double kbps = static_cast<double>(fileSize) * 8.0 / 1024.0 / duration - audioBitrate;
    // Converting a double beyond the range of int32_t is undefined, so a huge file with a tiny
    // duration is capped before the cast.
    const int32_t truncated = kbps >= 2147483647.0 ? 2147483647 : static_cast<int32_t>(kbps);
    return truncated < 10 ? 0 : truncated;
}

// Gives 1 when the tool reported success, 0 when it did not or there is no temporary folder, and
// -1 when it could not be started.
int MediaProbe::RunIdentification(const std::string& input) {
    // Without this, a field the run does not fill would still show the previous file's value.
    std::memset(static_cast<void*>(c_.block), 0, EngineBlock::kSize);
    c_.block->notifyWindow = c_.notifyWindow;
    // Failure is assumed beforehand, so a tool that dies without reporting counts as failed.
    c_.block->status = EngineBlock::kStatusFailed;
    if (c_.tempFolder.empty()) {
        return 0;  // the test encode would land in the current folder
    }
    const std::string output = c_.tempFolder + "test.mpg";
    // time() counts whole seconds; one second less keeps a file made right at the start from
    // seeming older than the run.
    const int64_t started = static_cast<int64_t>(std::time(nullptr)) - 1;
    if (!c_.runner->StartTool(c_.enginePath, IdentifyArguments(c_.blockName, input, output))) {
        return -1;  // not started
    }
    c_.runner->WaitForTool(50);
    // An engine that died leaves its unfinished file under the name it writes to first.
    RemoveFileMadeSince(PartialOutputName(output, c_.runner->lastPid()), started);
    // The answer is in the block, so the encoded file is thrown away whatever the result.
    if (FileExists(output)) {
        std::remove(output.c_str());
    }
    return c_.block->status == EngineBlock::kStatusOk ? 1 : 0;
}

int MediaProbe::TestEncode(const std::string& input) {
    // The comparison is needed: -1 from a tool that did not start would otherwise count as true.
    return RunIdentification(input) == 1;
}

int MediaProbe::TestEncodeThroughScript(const std::string& sourcePath) {
    if (!c_.script->Write(sourcePath)) {
        c_.prompter->Show(kDecoderScriptFailed, c_.appTitle, Prompter::Buttons::Ok,
                          Prompter::Icon::None);
        return 0;
    }
    const int result = RunIdentification(c_.script->path());
    if (result >= 0) {
        c_.script->Remove();
    }
    return result == 1;
}

SourceItem MediaProbe::ItemFromBlock(const std::string& path, uint64_t size, int decodePath) const {
    const EngineBlock& b = *c_.block;
    SourceItem item;
    item.path = path;
    item.duration = b.duration;
    item.startTime = 0;
    // The duration is unsigned but the end time is signed, so longer values are capped instead of
    // turning negative.
    item.endTime = static_cast<int32_t>(b.duration > 2147483647u ? 2147483647u : b.duration);
    // strnlen stops at the end of the field, so a codec name that fills it without a terminator is
    // not read past.
    item.videoCodec.assign(b.videoCodec, strnlen(b.videoCodec, sizeof b.videoCodec));
    item.audioCodec.assign(b.audioCodec, strnlen(b.audioCodec, sizeof b.audioCodec));
    item.width = b.width;
    item.height = b.height;
    item.frameRate = static_cast<double>(b.frameRate);
    item.audioBitrate = b.audioBitrate;
    item.sampleRate = b.sampleRate;
    item.channels = b.channels;
    item.decodePath = decodePath;
    // The estimate subtracts the sound from the whole file, so it is made only when the audio
    // bitrate is known; otherwise the sound would be counted as picture.
    item.videoBitrate = b.videoBitrate == 0 && b.audioBitrate != 0
                            ? EstimateVideoBitrate(size, b.duration, b.audioBitrate)
                            : b.videoBitrate;
    int copied = 0;
    // Ends at the kEnd marker or, when the block is full and has none, at the array's size.
    for (; copied < EngineBlock::kStreams && b.streams[copied].kind != StreamInfo::kEnd; ++copied) {
        item.streams[copied] = b.streams[copied];
        // The tool's texts may come unterminated; the item's never are.
        item.streams[copied].language[sizeof item.streams[copied].language - 1] = '\0';
        item.streams[copied].title[sizeof item.streams[copied].title - 1] = '\0';
    }
    item.audioChoice = copied > 0 ? 0 : -1;
    item.subtitleChoice = -1;
    return item;
}

int MediaProbe::ProbeSource(const std::string& path, int decodeEngine) {
    if (c_.setPopupText) {
        c_.setPopupText("Scanning video files, please wait...\n\n" + path);
    }
    uint64_t size = 0;
    // When the size cannot be read this refusal is skipped and the engine decides; size then stays
    // 0, which makes a bitrate estimate 0 too.
    if (GetFileSize64(path, &size) && size < 1024) {
        c_.prompter->Show(
            WithPath("    Fail in load the file:%s\n\n    Unsupported  file!\n", path), c_.appTitle,
            Prompter::Buttons::Ok, Prompter::Icon::None);
        return 0;
    }
    int decodePath = -1;
    // With decodeEngine 1 only the direct test runs, with 2 only the script; with 0 the script is
    // tried after the direct test fails. decodePath records which one worked.
    if (decodeEngine != 2 && TestEncode(path)) {
        decodePath = 0;
    } else if (decodeEngine != 1 && TestEncodeThroughScript(path)) {
        decodePath = 1;
    }
    if (decodePath < 0) {
        // With 0 both ways have failed, so the file is blamed; with 1 or 2 the other way is
        // untried, so the message suggests changing the engine.
        const char* text =
            decodeEngine == 0
                ? "    Fail in load the file:%s\n\n    Unsupported  file or the file is damaged!\n"
                : "    Fail in load the file:%s\n\n    Please change the \"Video decode engine\" "
                  "to "
                  "try again.\n";
        c_.prompter->Show(WithPath(text, path), c_.appTitle, Prompter::Buttons::Ok,
                          Prompter::Icon::None);
        return 0;
    }
    // No test starts after a successful one, so the block still describes the run that worked.
    const EngineBlock& b = *c_.block;
    if (b.audioCodec[0] != '\0' && b.videoCodec[0] == '\0' && b.width <= 0 && b.height <= 0) {
        // Every profile makes a video; sound alone would fail or come out without a picture.
        c_.prompter->Show(WithPath(kSoundOnlyText, path), c_.appTitle, Prompter::Buttons::Ok,
                          Prompter::Icon::None);
        return 0;
    }
    c_.appendSource(ItemFromBlock(path, size, decodePath));
    return 1;
}
