#pragma once

#include <string>
#include <vector>

#include "EngineRequest.h"
#include "MediaFacts.h"

// Whether pieces can be joined by copying their streams and still play as one file: the same
// video codec, frame size, frame rate and time base, and the same audio format (or no sound in
// any of them).
bool PiecesCopyAsOne(const std::vector<MediaFacts>& pieces);

// The one shape every piece of a decoded join is brought to.
struct JoinShape {
    int width = 0, height = 0;  // square pixels
    std::string frameRate;      // FFmpeg's -r syntax
    int sampleRate = 0;
    int channels = 0;
};

// The request's size, rate, sample rate and channels where it names them; else the first
// piece's (its displayed size, a standard rate near its own), 48 kHz stereo without any sound.
JoinShape JoinShapeFor(const std::vector<MediaFacts>& pieces, const EngineRequest& request);

// The filter graph that joins the decoded pieces (inputs 0..n-1) into [cv] and [ca]: each
// picture fitted into the shape without distortion (bars fill the rest), at the one constant
// rate; each piece's sound resampled to the shape, and both streams of a piece held to the
// piece's length, so that they meet at every boundary. A piece without sound gets silence.
std::string JoinFilterGraph(const std::vector<MediaFacts>& pieces, const JoinShape& shape,
                            int audioTrack);
