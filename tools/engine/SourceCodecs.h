#pragma once

#include <string>
#include <vector>

#include "EngineRequest.h"
#include "MediaFacts.h"

// Encoder options that write streams like a source's: the codec it holds, at its bitrate where
// the file states one, else at a high quality. Empty when FFmpeg cannot write that codec (the
// container's default encoder then stands in).
std::vector<std::string> VideoEncodingLike(const MediaFacts& source);
std::vector<std::string> AudioEncodingLike(const MediaFacts& source);

// Turns the copied sides of the request into encodings like the source's.
void EncodeLikeSource(const MediaFacts& source, bool video, bool audio, EngineRequest* request);
