#pragma once

#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "MediaFacts.h"

// One stream as GStreamer's discoverer describes it: its caps' media type and fields, its tags
// and the figures the discoverer measured. Everything here comes from the file itself.
struct DiscoveredStream {
    enum class Type { Video, Audio, Subtitles };
    Type type = Type::Video;
    int number = 0;     // the discoverer's stream number; the container is 0
    std::string media;  // the caps' media type, "audio/mpeg"
    // The caps' integer and text fields as text: "mpegversion" -> "4", "format" -> "WVC1".
    std::map<std::string, std::string, std::less<>> fields;
    std::string language;  // language code: the stream's own, else its tag's
    std::string title;
    int width = 0, height = 0, rate = 0, channels = 0;
    int bitrate = 0;  // bit/s, 0 when unknown
    double frameRate = 0;
};

struct DiscoveredSource {
    double duration = 0;                    // seconds
    std::vector<DiscoveredStream> streams;  // in the discoverer's order
};

// The facts of a discovered source: its first video stream, its first audio stream, and every
// audio and subtitle stream for the block. False when it holds no audio or video stream.
bool FactsFromDiscovery(const DiscoveredSource& source, MediaFacts* facts);

// The FFmpeg codec name for a caps' media type and fields (audio/mpeg with mpegversion 4 is aac).
std::string CodecNameOf(std::string_view media,
                        const std::map<std::string, std::string, std::less<>>& fields);

// An ISO 639-2 code for GStreamer's language tag (two letters where ISO 639-1 has one), "und"
// when unknown.
std::string Iso639_2(std::string_view code);
