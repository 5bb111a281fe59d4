#pragma once

#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

struct InputFacts;  // MediaFacts.h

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
    // What the executor learnt of each input before the command is built; empty when it did not
    // look (every input is then taken to hold video and sound).
    std::shared_ptr<const InputFacts> inputFacts;
    // The -vf scale and expand steps as MEncoder gave them, each with its place in videoFilters,
    // so that the picture can be fitted exactly once the source is known (PlanPicture).
    struct SizeStep {
        std::size_t filter = 0;
        bool expand = false;  // expand=W:H, else scale=W:H
        long width = 0;       // MEncoder's values: >0 pixels, 0, -1, -2, -3 as it reads them
        long height = 0;
        bool centred = true;  // expand without a position of its own
    };
    std::vector<SizeStep> sizeSteps;
};
