#pragma once

#include "EngineRequest.h"
#include "MediaFacts.h"

// Fits one conversion's sound to its source once the source is known: a disc's sound is made
// continuous from the first picture on (the disc tools refuse or warn at the smallest gap, which
// sources such as Vorbis in WebM have). A copied sound stream is left alone.
void PlanSound(const MediaFacts& source, EngineRequest* request);
