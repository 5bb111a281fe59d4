#pragma once

#include <cstdint>
#include <string>
#include <string_view>

// Folder paths handed around end with '/'. A backslash is an ordinary character of a name.

// Folder of the running executable, ending in '/'.
std::string GetAppFolder();
// The running executable itself; empty when the system does not say.
std::string GetProgramPath();
// The user's home folder, ending in '/'.
std::string GetHomeFolder();
// The program's own data folders that stand where the system keeps fonts and shared libraries;
// both without a trailing '/'.
std::string GetWindowsFolder();
std::string GetSystemFolder();

// The user's configuration folder ($XDG_CONFIG_HOME, else ~/.config), ending in '/'.
std::string GetUserConfigFolder();

int FileExists(const std::string& path);
// 1 when this process may write the file or folder.
int IsWritable(const std::string& path);
int FolderExists(const std::string& path);
// 1 when the file or folder belongs to the user this process runs as (its effective user id).
int IsOwnedByUser(const std::string& path);
// Creates every missing level; 0 at the first level that cannot be made (those made stay).
int MakeFolderPath(const std::string& path);
// Free megabytes (2^20 bytes) of the file system holding the path, with the early division by
// 1024 that rounds the figure down; -1 when the file system cannot be queried.
int64_t GetFreeSpaceMB(const std::string& path);
uint32_t GetFileSize32(const std::string& path);
// The whole size; false when the file cannot be asked about.
bool GetFileSize64(const std::string& path, uint64_t* size);
// Moves a file within its file system, never replacing an existing one; 1 when moved.
int MoveFileNoReplace(const std::string& from, const std::string& to);
// Removes the folder (trailing '/') and everything below it, never following links; 1 when gone.
int DeleteFolderTree(const std::string& folder);
// Where a tool of the given process writes an output until it is complete:
// "<folder>/.<name>.part-<pid><ext>", in the same folder so the final move stays on one file
// system, with the same extension so a format chosen by extension still is. A name too long for
// that is cut so that the whole stays within 255 bytes.
std::string PartialOutputName(const std::string& path, int pid);
// Removes a regular file last changed at or after that time (seconds since 1970), so a file that
// stood there before cannot go; links are not followed. 1 when removed.
int RemoveFileMadeSince(const std::string& path, int64_t sinceSeconds);

// "<stem>_<n><ext>" for a path "<stem><ext>" (the extension starts at the name's last dot, not
// at its first byte): how an output name that is taken gives way.
std::string NumberedOutputName(const std::string& stemPath, int n, const std::string& extension);
// The first name not taken after path in that numbering: "a.mp4" is followed by "a_1.mp4", and
// "a_3.mp4", which the numbering itself made, by "a_4.mp4".
std::string NextFreeOutputName(const std::string& path);

std::string GetFolderOfPath(std::string_view path);
