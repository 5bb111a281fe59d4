/*
 * Adds a resampling filter to the re-encoded sound of disc formats; copied sound and other
 * containers stay untouched.
 */
#include "SoundPlan.h"

#include <algorithm>

void PlanSound(const MediaFacts& source, EngineRequest* r) {
    const bool disc = r->container == "dvd" || r->container == "svcd" || r->container == "vcd";
    if (r->copyAudio || !source.hasAudio || !disc) {
        return;
    }
    // A resampler already in the chain is kept with its own settings, and no second one is added.
    const bool resampled =
        std::any_of(r->audioFilters.begin(), r->audioFilters.end(),
                    [](const std::string& f) { return f.starts_with("aresample"); });
    if (!resampled) {
        // Gaps filled and stretches cut, the first sample at the start.
        r->audioFilters.push_back("aresample=async=1:first_pts=0");
    }
}
