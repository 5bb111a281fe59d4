#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "MediaFacts.h"

// What GStreamer's discoverer says about a source, for the decoder-script road.
std::vector<std::string> DiscovererCommand(const std::string& uri);

// Reads gst-discoverer-1.0 -v output. False when it found no audio or video stream (it reports
// its errors in the text and still ends with 0).
bool ParseDiscovererOutput(std::string_view text, MediaFacts* facts);

// The FFmpeg codec name for a GStreamer caps text ("audio/mpeg, mpegversion=(int)4, ..." is aac).
std::string CodecNameFromCaps(std::string_view caps);

// An ISO 639-2 code for GStreamer's language tag (two letters where ISO 639-1 has one), "und"
// when unknown.
std::string Iso639_2(std::string_view code);
