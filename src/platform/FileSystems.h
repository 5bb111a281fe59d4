#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

// One line of a mount table, its octal escapes (\040 for a blank, ...) decoded.
struct MountEntry {
    std::string source;
    std::string mountPoint;
    std::string type;
    std::string options;
};

// The table in the format of /proc/self/mounts, in its order; empty when it cannot be read.
std::vector<MountEntry> ReadMountTable(const std::string& tablePath = "/proc/self/mounts");

// The mounted file system that holds an existing path (links resolved); nothing when the table
// cannot be read.
std::optional<MountEntry> MountHolding(const std::string& path);

// What the temp-folder placement needs to know about one mounted file system.
struct FileSystemInfo {
    std::string mountPoint;  // as the mount table names it: no trailing '/' except for "/"
    uint64_t device = 0;     // st_dev of the mount point
    int64_t freeMB = -1;     // GetFreeSpaceMB; -1 when it cannot be asked
    bool writable = false;   // mounted read-write and writable by this user
};

// The file systems as the space check sees them; tests hand in a made-up table.
class FileSystems {
public:
    virtual ~FileSystems() = default;
    // The file system holding an existing path; device 0 and freeMB -1 when it cannot be asked.
    virtual FileSystemInfo Holding(const std::string& path) const = 0;
    // Local block-device file systems (source under /dev/) mounted on folders, in table order.
    virtual std::vector<FileSystemInfo> BlockFileSystems() const = 0;
};

// The running system's, read from /proc/self/mounts at every call.
class SystemFileSystems final : public FileSystems {
public:
    FileSystemInfo Holding(const std::string& path) const override;
    std::vector<FileSystemInfo> BlockFileSystems() const override;
};
