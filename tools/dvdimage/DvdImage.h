#pragma once

#include <string>
#include <string_view>
#include <vector>

// dvdimage takes dvdauthor's command-line options plus -sfm and authors with dvdauthor 0.7.2,
// which wants -t before -v, -a and -c, reads no picture size in -v, and for -T the video format
// from VIDEO_FORMAT.
struct DvdImageRequest {
    struct Title {
        std::string chapters;  // empty: none
        std::string file;
    };
    std::string blockName;
    std::string outputFolder;
    bool toc = false;
    std::string video;
    std::string audio;
    std::vector<Title> titles;
};

// False with the reason in *error.
bool ParseDvdImageArguments(const std::vector<std::string>& args, DvdImageRequest* request,
                            std::string* error);

// The -v options without picture sizes and empty entries.
std::string DvdAuthorVideoOptions(std::string_view video);

// dvdauthor's argv: one title per file, openNames[i] naming the file of title i.
std::vector<std::string> DvdAuthorArgv(const DvdImageRequest& request,
                                       const std::vector<std::string>& openNames);

// "PAL" for 576 or 288 lines, "NTSC" for other heights, "" for 0 (unknown).
std::string VideoFormatForHeight(int height);
// The picture height in the first MPEG sequence header of a regular file; 0 when none is found.
int MpegPictureHeight(const std::string& path);
// VIDEO_FORMAT for the run: the -v system, or else the first title's height; for -T the
// height of the image's first title.
std::string VideoFormatFor(const DvdImageRequest& request);

struct DvdAuthorProgress {
    int stage = 0;  // 1: megabytes checked; 2: percent of the fix-up pass
    int value = 0;
};
// dvdauthor's "STAT: VOBU n at NMB, ..." and "STAT: fixing VOBU at NMB (i/n, P%)" lines.
bool ParseDvdAuthorProgress(std::string_view line, DvdAuthorProgress* progress);
