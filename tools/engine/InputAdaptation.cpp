/*
 * Probes the inputs one by one without decoding, stores what it learned in the request, and
 * decides whether a stream copy can stay or EncodeLikeSource must change it. The join check needs
 * several inputs and the trim check exactly one, so at most one of them applies. An input that
 * cannot be probed ends the work with Ok before the request is touched.
 */
#include "InputAdaptation.h"

#include "JoinGraph.h"
#include "KeyframeProbe.h"
#include "SourceCodecs.h"

ProbeOutcome AdaptToInputs(EngineRequest* request, const std::function<bool()>& stop) {
    std::vector<MediaFacts> facts;
    for (const std::string& input : request->inputs) {
        MediaFacts f;
        std::string ignored;
        const ProbeOutcome o = ProbeMedia(input, false, stop, &f, &ignored);
        if (o == ProbeOutcome::Stopped) {
            return o;
        }
        if (o != ProbeOutcome::Ok) {
            return ProbeOutcome::Ok;
        }
        facts.push_back(f);
    }
    request->inputFacts = std::make_shared<const InputFacts>(InputFacts{facts});
    const bool copyBoth = request->copyVideo && request->copyAudio;
    if (facts.size() > 1 && copyBoth && !PiecesCopyAsOne(facts)) {
        EncodeLikeSource(facts.front(), true, true, request);
    }
    if (facts.size() == 1 && request->copyVideo && facts[0].hasVideo && request->start &&
        *request->start > 0) {
        const double frame = facts[0].frameRate > 0 ? 1 / facts[0].frameRate : 0.04;
        const std::optional<double> key =
            CopyStartBefore(request->inputs[0], *request->start, stop);
        // CopyStartBefore cannot report a stop, so stop is asked again before an empty result is
        // taken as a reason to encode.
        if (stop && stop()) {
            return ProbeOutcome::Stopped;
        }
        // At 25 frames per second the limit is 0.041 s: a mark at 10 with its key frame at 9.5 is
        // encoded, one at 9.96 is copied.
        if (!key || *request->start - *key > frame + 0.001) {
            // Copied sound would start where the demuxer went, at that key frame: both sides are
            // decoded from the mark.
            EncodeLikeSource(facts[0], true, true, request);
        }
    }
    return ProbeOutcome::Ok;
}
