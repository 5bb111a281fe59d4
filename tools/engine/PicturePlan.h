#pragma once

#include "EngineRequest.h"
#include "MediaFacts.h"

// Fits one conversion's picture to its source once the source is known:
//  - -vf scale and expand become whole, even sizes that keep the displayed shape, counting the
//    source's pixel aspect, its turn and the pixel aspect the output's aspect flag gives; a
//    letterbox (scale with a derived side, then expand) fits the picture inside the box, so no
//    frame is ever larger than the chosen size and a disc's frame keeps its standard's size;
//  - a disc format without an aspect flag gets the nearer of 4:3 and 16:9 (VCD: 4:3);
//  - an interlaced source is deinterlaced, as every output is written progressive;
//  - the encoders get 8-bit 4:2:0 whatever the source's depth and sampling;
//  - RealMedia frames stay within the muxer's 64 kB packet limit.
// A copied video stream is left alone.
void PlanPicture(const MediaFacts& source, EngineRequest* request);
