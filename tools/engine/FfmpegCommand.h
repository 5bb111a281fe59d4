#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "EngineRequest.h"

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
