/*
 * Describes a source through GStreamer and, on request, proves that it can be decoded. Cheap
 * checks come first: the file, then the needed elements, then discovery, then the decoding run. A
 * stop returns Stopped without a message; each failure sets one.
 */
#include "ScriptSource.h"

#include "DecoderScriptInput.h"
#include "GstMedia.h"

namespace {

// As long as the discoverer and the decoding check were given as programs.
constexpr int kDiscoverTimeoutMs = 20000;
// In milliseconds: the limit handed to the decoding check.
constexpr int kGstTimeoutMs = 30000;

}  // namespace

ProbeOutcome ProbeScriptSource(const std::string& source, bool decode,
                               const std::function<bool()>& stop, MediaFacts* facts,
                               std::string* error) {
    if (!IsRegularFile(source)) {
        *error = "not a readable file";
        return ProbeOutcome::Failed;
    }
    if (const std::string missing = MissingGstElements(); !missing.empty()) {
        *error = "GStreamer is missing or incomplete (no " + missing +
                 "; gstreamer1.0-plugins-base, -plugins-good and -libav are needed)";
        return ProbeOutcome::Failed;
    }
    const std::string uri = FileUri(source);
    DiscoveredSource found;
    std::string why;
    // FactsFromDiscovery runs only after a successful discovery, and may itself refuse what was
    // found; why can then be empty, so the message leaves out the colon.
    if (const ProbeOutcome o = DiscoverSource(uri, kDiscoverTimeoutMs, stop, &found, &why);
        o == ProbeOutcome::Stopped) {
        return o;
    } else if (o != ProbeOutcome::Ok || !FactsFromDiscovery(found, facts)) {
        *error = "GStreamer cannot read " + source + (why.empty() ? "" : ": " + why);
        return ProbeOutcome::Failed;
    }
    if (decode) {
        // The pipeline is built from hasVideo and hasAudio, so facts must be filled before this
        // point.
        const ProbeOutcome check = PlayGstPipeline(
            GstCheckPipeline(facts->hasVideo, facts->hasAudio), uri, kGstTimeoutMs, stop, &why);
        if (check == ProbeOutcome::Stopped) {
            return check;
        }
        if (check != ProbeOutcome::Ok) {
            *error = "GStreamer cannot decode " + source + "\n" + why;
            return ProbeOutcome::Failed;
        }
    }
    // Done last, as it replaces whatever rate the discovery gave; a source without video keeps its
    // value.
    if (facts->hasVideo) {
        facts->frameRate = kScriptFrameRate;
    }
    return ProbeOutcome::Ok;
}
