#pragma once

#include <string>
#include <vector>

// Clips in the disc standards' fixed sizes, made by FFmpeg; false when it could not.
bool MakeDvdClip(const std::string& path, bool pal, double seconds = 1);
bool MakeVcdClip(const std::string& path, bool svcd, double seconds = 1);

// Read from a DVD's VIDEO_TS folder (ending in '/'): the chapters of every title in the table of
// contents (empty when VIDEO_TS.IFO is no video manager), the frame rate of the first-play
// program chain ("25", "30" or ""), and a title set's video standard (0 NTSC, 1 PAL, -1 none).
std::vector<int> DvdTitleChapters(const std::string& videoTs);
std::string DvdFirstPlayFrameRate(const std::string& videoTs);
int DvdTitleSetStandard(const std::string& videoTs, int titleSet);

// vcd-info's reading of a CUE image: the format line ("VCD 2.0", "SVCD", ... or ""), the
// number of entries and of MPEG tracks, the one after the file system's (-1 when unreadable).
std::string VideoCdFormat(const std::string& cue);
int VideoCdEntries(const std::string& cue);
int VideoCdMpegTracks(const std::string& cue);
