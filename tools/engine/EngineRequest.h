#pragma once

#include <optional>
#include <string>
#include <vector>

// What one engine run was asked to do, read from its MEncoder-style arguments.
struct EngineRequest {
    enum class Mode { Identify, Convert, Join };

    std::string blockName;            // -sfm
    std::vector<std::string> inputs;  // one source or decoder script; a join lists several
    std::string output;               // -o
    std::optional<double> start;      // -ss, seconds
    std::optional<double> length;     // -endpos, seconds of material (a length, not an end)
    int audioTrack = -1;              // -aid: position among the audio streams
    int subtitleTrack = -1;           // -sid: position among the subtitle streams
    struct Subtitle {
        std::string file;  // -sub; empty with -sid (the track comes from the input)
        std::string codePage = "CP1252";
        std::string font;  // -font: a font file path
        int position = 100;   // -subpos: percent of the picture height for the text's bottom
        int width = 100;      // -subwidth: percent of the picture width the text may use
        double textScale = 4;  // -subfont-text-scale
    };
    std::optional<Subtitle> subtitle;

    // The translated encoding: everything FFmpeg needs between its inputs and its output file.
    std::vector<std::string> ffmpegOutputOptions;
    std::vector<std::string> videoFilters;  // in order, FFmpeg filter syntax
    std::vector<std::string> audioFilters;
    bool copyVideo = false;  // -ovc copy
    bool copyAudio = false;  // -oac copy
    std::string container;   // FFmpeg muxer name chosen by -of / -lavfopts, "" = by extension
};

// Reads the argument vector (without the program name). Returns false with a message naming the
// first option it does not know, or a value it cannot use, in *error.
bool ParseEngineArguments(const std::vector<std::string>& args, EngineRequest* request,
                          std::string* error);

// The FFmpeg command line (argv[0] = "ffmpeg") for a conversion or join run: input names as
// given, output written to outputPath (the engine's temporary name beside the real output).
// inputFormat is set when the input is a pipe (the decoder-script road: "matroska" on stdin).
std::vector<std::string> BuildFfmpegCommand(const EngineRequest& request,
                                            const std::vector<std::string>& inputs,
                                            const std::string& outputPath,
                                            const std::string& inputFormat = "");
