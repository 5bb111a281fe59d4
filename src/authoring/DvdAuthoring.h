#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "authoring/AuthoringContext.h"

inline constexpr const char* kDvdFolderFailed =
    "Create DVD image directory failed!\nPlease change the output directory to try again!";
inline constexpr const char* kVideoCdFolderFailed =
    "Create VCD/SVCD image directory failed!\nPlease change the output directory to try again!";

// Sets c.imageFolder to the first free name after the disc label ("MyDisc", "MyDisc_1", ...; only
// folders take a name) and creates it, with VIDEO_TS and AUDIO_TS for a DVD image. 1 when ready
// or when the profile makes no image; 0 after the failure was shown.
int PrepareImageFolder(AuthoringContext& c);
// Removes the image folder when this run made it (after a failure or a Stop), with what is in it.
void RemoveFailedImageFolder(AuthoringContext& c);

// "<temp>001<ext>", "<temp>002<ext>", ... up to the first number that is missing.
std::vector<std::string> NumberedTempFiles(const std::string& tempFolder,
                                           const std::string& extension);

// Whole megabytes of the numbered VOB files, summed in 64 bits.
uint32_t VobTotalMegabytes(const std::string& tempFolder);

// Chapter start points in seconds for a DVDChapter setting; null for 0 (no chapters).
const char* DvdChapterList(int dvdChapter);

// The two runs of the DVD tool: the titles, then the table of contents. Need c.imageFolder.
std::string BuildDvdAuthorArguments(const AuthoringContext& c);
std::string BuildDvdTocArguments(const AuthoringContext& c);

// The DVD step after a successful batch loop. Returns the block status it leaves: 0 success,
// 1 failure (already shown), 2 stopped by the user.
int AuthorDvdImage(AuthoringContext& c);
