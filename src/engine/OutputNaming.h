#pragma once

#include <cstdint>
#include <string>

#include "app/Prompter.h"
#include "platform/FileSystems.h"
#include "platform/FolderLock.h"
#include "profiles/ProfileRecord.h"

// Names never overwrite: each is the first candidate that does not exist yet. Folders end in '/'.

// The file name of a path (after its last '/') split at its last dot, dot kept with the
// extension. A name without a dot, or whose only dot leads it (".hidden"), has no extension.
std::string FileBaseName(const std::string& path);
std::string FileExtension(const std::string& path);

// Dot included: the first checked source's own for a keep-format profile, else file_extname.
std::string OutputExtension(const ProfileRecord& profile, const std::string& firstCheckedPath);

// The file the engine writes for a source: a numbered temporary file for a VCD or DVD image
// profile, else the source's base in the output folder with "_1", "_2", ... when taken.
std::string MakeOutputName(const ProfileRecord& profile, const std::string& sourcePath,
                           const std::string& outputFolder, const std::string& tempFolder);

// What a VCD/SVCD image's pieces end in (".mpg"), and a DVD image's (".vob").
std::string DiscPieceExtension(const std::string& shortname);
// The nth numbered file of a temp folder ("<folder>003<ext>"), as the pieces of a disc are named
// in list order.
std::string NumberedTempName(const std::string& tempFolder, int n, const std::string& extension);

// Joiner edition: the next numbered piece in the temp folder, and the joined file named after
// the first checked source.
std::string MakeJoinPieceName(const ProfileRecord& profile, const std::string& firstCheckedPath,
                              const std::string& tempFolder);
std::string MakeJoinOutputName(const ProfileRecord& profile, const std::string& firstCheckedPath,
                               const std::string& outputFolder);

// Megabytes a disc image and its temporary files need: G x D x 2 / C in 64 bits, D 4435 for a
// DVD image and 750 for the others. A capacity of 0 or less allows no estimate and gives 0.
int64_t RequiredTempSpaceMB(const ProfileRecord& profile, int gaugeMinutes, int capacityMinutes);

// The refusal of an output folder that HoldsControlCharacter: a line break cannot stand in the
// settings file, nor a line break or a tab in the disc descriptions' attributes.
std::string OutputFolderControlText(const std::string& folder);

// The refusal of a temp folder that another conversion (another window, a batch run) holds.
std::string TempFolderInUseText(const std::string& tempFolder);

// Before a batch: refuses an output folder holding a control character; creates the output folder;
// for disc images checks the free space and places the temp folder (on the output's file system, or
// another one with room); takes tempLock on the folder that holds the temp folder, refusing when
// another conversion holds it; then creates the temp folder afresh. 1 when the batch may start, 0
// after a message. tempFolder is set whenever one is chosen, and left alone in the converter
// edition with an ordinary profile, which needs no lock either. The caller keeps tempLock until it
// has deleted the temp folder.
int PrepareOutputAndTemp(const ProfileRecord& profile, const std::string& outputFolder,
                         bool isJoinerEdition, int gaugeMinutes, int capacityMinutes,
                         const FileSystems& fileSystems, Prompter& prompter,
                         const std::string& title, std::string& tempFolder, FolderLock& tempLock);
