#pragma once

#include <cstddef>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

// The file operations the tools need beyond the standard library's.

// True for a regular file (links followed).
bool IsRegularFile(const std::string& path);

// True when anything is at path: a file, a folder, a link (a dangling one too).
bool PathTaken(const std::string& path);

// Creates an empty file (mode 0644 before the umask) that must not exist yet; false with the
// reason in *error.
bool CreateNewFile(const std::string& path, std::string* error);

// What MoveIntoPlace did.
enum class MoveOutcome { Moved, Taken, Failed };
// Moves from to the name to unless something is there, without a moment in which an existing
// file could be replaced; on Failed the reason is in *error.
MoveOutcome MoveIntoPlace(const std::string& from, const std::string& to, std::string* error);

// Removes a file (not a folder); false when nothing was removed.
bool RemoveFile(const std::string& path);

// Makes a new folder, private to the user, whose name is pattern with its final "XXXXXX"
// replaced unpredictably; the name made, or empty.
std::string MakeUniqueFolder(const std::string& pattern);

// A symbolic link at link pointing to target; false when it cannot be made.
bool MakeSymbolicLink(const std::string& target, const std::string& link);

// Reads the start of a regular file, at most maxBytes, without ever waiting on a pipe or a
// device; stops early once enough(text so far) says so. Nothing when it cannot be read.
std::optional<std::string> ReadFileStart(const std::string& path, std::size_t maxBytes,
                                         const std::function<bool(std::string_view)>& enough);

// Opens path for reading and keeps it open for the children this process starts: the name they
// can open it by (/dev/fd/N), or empty.
std::string OpenForChildren(const std::string& path);

// Sets an environment variable for this process and the children it starts.
void SetEnvironmentVariable(const std::string& name, const std::string& value);

// Sends this process's standard output and error (and its children's) to the end of these files,
// made when missing; false, changing nothing, when one cannot be opened.
bool RedirectStandardStreams(const std::string& outPath, const std::string& errPath);
// Writes what standard output and error hold to their files' storage, so that another machine
// reading them after a later sign sees all of it (a shared file system may keep writes back).
void SyncStandardStreams();

// Gives each closed standard stream /dev/null, so that no file opened later takes its number.
void EnsureStandardStreams();
