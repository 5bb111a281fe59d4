#pragma once

#include <functional>

#include "EngineRequest.h"
#include "Identify.h"

// Learns each input's streams (request->inputFacts) and fits the request to them:
//  - a stream-copy join of pieces that differ in codec, size, rate, time base or audio format is
//    decoded and encoded like the first piece instead, as copying would break sync;
//  - a trimmed copy whose mark lies more than a frame after the key frame before it is encoded
//    like the source (codecs, bitrates, sound format), so the output starts at the mark.
// Leaves the request as it is when an input cannot be described (FFmpeg then names the fault).
ProbeOutcome AdaptToInputs(EngineRequest* request, const std::function<bool()>& stop);
