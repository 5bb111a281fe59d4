#pragma once

#include <functional>
#include <string>

#include "Identify.h"
#include "MediaFacts.h"

// What the decoder-script road knows of its source: GStreamer's discoverer describes it; with
// decode, its first buffers are also decoded through GStreamer, the proof that the road works
// for it. The frame rate is the script's 30.
ProbeOutcome ProbeScriptSource(const std::string& source, bool decode,
                               const std::function<bool()>& stop, MediaFacts* facts,
                               std::string* error);
