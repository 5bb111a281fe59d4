#pragma once

#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "EngineRequest.h"
#include "OptionList.h"

// Everything read from the arguments, assembled into FFmpeg terms at the end (options may come
// in any order: -lavcopts before -ovc, -mpegopts before -of).
struct EncodingSettings {
    std::string ovc;
    std::string oac;

    std::string lavcVideoEncoder = "mpeg4";  // MEncoder's default vcodec
    std::string lavcAudioEncoder = "mp2";    // and acodec
    long lavcAudioKbit = 224;                // MEncoder's default abitrate
    std::optional<std::string> lavcVideoBitrate;
    std::optional<std::string> lavcAspect;
    std::optional<std::string> audioTag;
    OptionList lavcVideo;

    OptionList x264Video;
    std::vector<std::pair<std::string, std::string>> x264Params;

    OptionList xvidVideo;
    std::optional<std::string> xvidAspect;

    enum class Lame { Vbr, Cbr, Abr } lameMethod = Lame::Vbr;
    long lameKbit = 128;
    std::string lameQuality = "4";
    std::optional<std::string> lameAq;
    std::optional<long> lameLowpass;
    int lameMode = -1;

    std::optional<long> faacKbit;
    std::optional<std::string> faacProfile;

    std::string fourcc;
    std::vector<std::string> videoFilters;
    bool harddup = false;
    int frameWidth = 0;
    int frameHeight = 0;
    std::vector<EngineRequest::SizeStep> sizeSteps;
    std::vector<std::string> audioFilters;
    std::optional<long> sampleRate;
    std::optional<long> channels;
    std::string frameRate;

    std::optional<std::string> muxer;  // -of as given
    std::string mpegFormat = "mpeg2";  // MEncoder's default -mpegopts format
    std::optional<long> mpegMuxKbit;
    std::optional<std::string> mpegAspect;
    std::optional<std::string> lavfFormat;
};

// Puts the settings into the request in FFmpeg terms.
void FillRequest(const EncodingSettings& s, EngineRequest* r);
