#pragma once

#include <set>
#include <string>
#include <utility>
#include <vector>

// Judges an output file the way a user's player shows it, against what its profile asks.
struct OutputExpectation {
    enum class Disc { None, Vcd, Svcd, Dvd };

    std::set<std::string> formats;      // ffprobe's format names accepted; empty: any
    std::set<std::string> videoCodecs;  // empty: any
    std::set<std::string> audioCodecs;
    std::set<std::string> pixelFormats;
    int maxWidth = 0, maxHeight = 0;  // the chosen size: no frame beyond it; 0: no limit
    std::vector<std::pair<int, int>> frameSizes;  // the only sizes allowed; empty: any
    double displayAspect = 0;  // the visible picture's displayed shape (within 2 %); 0: any
    double aspectFlag = 0;     // the frame's display aspect flag (4/3, 16/9); 0: any
    bool video = true;
    bool audio = true;
    double seconds = 0;        // what the source (or range) lasts; 0: not measured
    bool progressive = false;  // no combing may be left, whatever the flag says
    bool marked = true;        // the picture has the corpus's corner block (upright check)
    Disc disc = Disc::None;
    int tvType = 0;  // 0 NTSC, 1 PAL
};

// What a player would meet in the file.
struct OutputFacts {
    std::string format, videoCodec, audioCodec, pixelFormat, fieldOrder;
    int width = 0, height = 0;  // stored frame
    int sarNum = 1, sarDen = 1;
    int rotation = 0;                         // clockwise turn the player applies
    double aspectFlag = 0;                    // display aspect the stream states
    int visibleWidth = 0, visibleHeight = 0;  // crop detection, after the turn
    double displayAspect = 0;                 // visible area times pixel aspect
    double videoSeconds = 0, audioSeconds = 0;
    int combedFrames = 0, progressiveFrames = 0;
    bool topFieldFirst = false;  // what the combing shows, when there is some
    std::string decodeErrors;
    std::string uprightProblem;  // "" when the corner block is where it was drawn
};

struct OutputVerdict {
    OutputFacts facts;
    std::vector<std::string> faults;
    bool ok() const { return faults.empty(); }
    std::string Text() const;  // one fault a line
};

// work is a folder (ending in '/') for the disc authoring's files.
OutputVerdict CheckOutput(const std::string& file, const OutputExpectation& expected,
                          const std::string& work);

// The measurements alone.
OutputFacts MeasureOutput(const std::string& file, bool marked);

// The disc tools as a disc maker runs them: "" when the disc was accepted without warnings other
// than the known ones, else the tool's complaint.
std::string AuthorDvd(const std::string& vob, int tvType, const std::string& folder,
                      const std::vector<std::string>& known);
std::string AuthorVideoCd(const std::string& mpg, bool svcd, const std::string& folder,
                          const std::vector<std::string>& known);
// The log's warning lines that hold none of the known texts.
std::string UnknownWarnings(const std::string& log, const std::vector<std::string>& known);
