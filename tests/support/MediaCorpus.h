#pragma once

#include <ostream>
#include <string>
#include <vector>

// Sources shaped like the files people have (phone clips, camcorder and broadcast recordings,
// DVD rips, web downloads, editor intermediates), made at test time with FFmpeg's and
// GStreamer's test sources. Every picture is drawn upright at its displayed shape with a white
// edge (so crop detection finds the visible area exactly) and a white block near its top left
// corner (so a turned or mirrored output shows), then stored as the kind of file says.
struct CorpusSource {
    std::string name;            // "anamorphic-pal-16x9"
    std::string file;            // file name inside the corpus folder
    std::string description;     // what kind of real file it stands for
    int width = 0, height = 0;   // stored frame size
    int sarNum = 1, sarDen = 1;  // stored pixel aspect
    int rotation = 0;            // clockwise degrees a player turns the stored frame
    double rate = 25;            // frames per second (average for a variable rate)
    double seconds = 1;
    bool video = true;
    bool audio = true;
    bool interlaced = false;
    int channels = 2;
    int audioTracks = 1;
    int subtitleTracks = 0;
    std::string pixelFormat = "yuv420p";
    bool madeByGstreamer = false;

    // What a player shows: upright size in square pixels, and its shape.
    int DisplayWidth() const;
    int DisplayHeight() const;
    double DisplayAspect() const;
};

// Test names and messages show the name.
void PrintTo(const CorpusSource& source, std::ostream* os);

// Every source of the corpus, the easy case first.
const std::vector<CorpusSource>& CorpusSources();
// The source of that name; throws std::out_of_range for a name the corpus does not have.
const CorpusSource& CorpusSourceNamed(const std::string& name);

// Makes the source's file in folder (ending in '/') unless it is already there; its path, or ""
// with the tool's complaint in *error.
std::string MakeCorpusFile(const CorpusSource& source, const std::string& folder,
                           std::string* error);
