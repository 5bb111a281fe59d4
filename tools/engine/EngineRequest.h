#pragma once

#include <optional>
#include <string>
#include <string_view>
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
        std::string font;      // -font: a font file path
        int position = 100;    // -subpos: percent of the picture height for the text's bottom
        int width = 100;       // -subwidth: percent of the picture width the text may use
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
    // -ofps in FFmpeg's -r syntax ("25", "30000/1001"); "" keeps the source's rate. A re-encoded
    // join of inputs with different rates needs one: the executor may set the first input's.
    std::string frameRate;
    // The first -vf scale's explicit size (0 = none); a re-encoded join scales every input to it.
    int frameWidth = 0;
    int frameHeight = 0;
};

// Reads the argument vector (without the program name). Returns false with a message naming the
// first option it does not know, or a value it cannot use, in *error.
bool ParseEngineArguments(const std::vector<std::string>& args, EngineRequest* request,
                          std::string* error);

// The FFmpeg command line (argv[0] = "ffmpeg") for a conversion or join run: input names as
// given, output written to outputPath (the engine's temporary name beside the real output).
// inputFormat is set when the input is a pipe (the decoder-script road: "matroska" on stdin).
// An empty inputs means request.inputs. Relative names are passed as "./name".
// The muxer is request.container; when that is "" FFmpeg picks it from outputPath's extension, so
// a temporary name must then end with the real output's extension.
// A join is request.inputs.size() > 1:
//  - copyVideo && copyAudio: inputs holds ONE name, a list file the caller wrote beforehand with
//    ConcatListText(request.inputs); FFmpeg reads it with "-f concat -safe 0".
//  - otherwise inputs holds every input in order; they are decoded and joined by the concat
//    filter (each needs a video and an audio stream; a copied side is re-encoded with FFmpeg's
//    default encoder for the container, as the filter's output cannot be copied).
std::vector<std::string> BuildFfmpegCommand(const EngineRequest& request,
                                            const std::vector<std::string>& inputs,
                                            const std::string& outputPath,
                                            const std::string& inputFormat = "");

// A value for a filter option inside a filter graph, with both of FFmpeg's escaping levels
// applied (the option value's, then the graph's), e.g. a file name for "subtitles=filename=".
std::string EscapeFilterValue(std::string_view value);

// The concat demuxer's list file ("ffconcat version 1.0", one quoted "file" line per input, names
// made absolute because FFmpeg resolves them against the list's folder). Returns "" when a name
// holds a line break, which the list cannot express: the caller then links such a file under a
// plain temporary name and lists that.
std::string ConcatListText(const std::vector<std::string>& inputs);
