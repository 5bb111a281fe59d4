/*
 * Answers which mounted file system holds a path and which block-device ones are there, by joining
 * the mount table with stat, statvfs and access. ReadMountTable parses and decodes the lines,
 * MountHolding picks one entry by path prefix, and the two SystemFileSystems methods turn what
 * they find into FileSystemInfo. Nothing is cached, so a call sees the mounts of that moment.
 */
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <optional>
#include <sstream>
#include <system_error>

#include "FileSystems.h"
#include "PathUtils.h"

namespace {

// The kernel writes blank, tab, newline and backslash in a field as \ooo.
std::string DecodeField(const std::string& field) {
    std::string out;
    for (std::size_t i = 0; i < field.size(); ++i) {
        if (field[i] == '\\' && i + 3 < field.size()) {
            const char a = field[i + 1], b = field[i + 2], c = field[i + 3];
            // A first digit of at most 3 keeps the value within one byte: \040 gives 0 * 64 + 4 *
            // 8 + 0 = 32, a blank. A backslash without three such digits stays as written.
            if (a >= '0' && a <= '3' && b >= '0' && b <= '7' && c >= '0' && c <= '7') {
                out += static_cast<char>((a - '0') * 64 + (b - '0') * 8 + (c - '0'));
                i += 3;
                continue;
            }
        }
        out += field[i];
    }
    return out;
}

// Compares whole comma-separated entries, so "ro" is not found in "rw,errors=remount-ro". After
// the last entry pos becomes size + 1, which ends the loop.
bool HasOption(const std::string& options, const std::string& option) {
    std::size_t pos = 0;
    while (pos <= options.size()) {
        std::size_t comma = options.find(',', pos);
        if (comma == std::string::npos) {
            comma = options.size();
        }
        if (options.compare(pos, comma - pos, option) == 0) {
            return true;
        }
        pos = comma + 1;
    }
    return false;
}

// A read-only mount and missing permission are separate obstacles, so both are asked about.
bool WritableHere(const std::string& path) {
    struct statvfs vfs {};
    return ::statvfs(path.c_str(), &vfs) == 0 && (vfs.f_flag & ST_RDONLY) == 0 &&
           ::access(path.c_str(), W_OK) == 0;
}

// "/mnt/a" covers itself and "/mnt/a/b" but not "/mnt/ab", hence the look at the character after
// the prefix. The root is handled apart because its own slash is already that separator.
bool Covers(const std::string& mountPoint, const std::string& path) {
    if (mountPoint == "/") {
        return !path.empty() && path.front() == '/';
    }
    return path.compare(0, mountPoint.size(), mountPoint) == 0 &&
           (path.size() == mountPoint.size() || path[mountPoint.size()] == '/');
}

}  // namespace

std::optional<MountEntry> MountHolding(const std::string& path) {
    std::error_code ec;
    std::string resolved = std::filesystem::canonical(path, ec).string();
    if (ec) {
        // A path that cannot be resolved is matched as given.
        resolved = path;
    }
    // The longest mount point above the path; of equal ones the later mount hides the earlier.
    std::optional<MountEntry> found;
    for (const MountEntry& m : ReadMountTable()) {
        if (Covers(m.mountPoint, resolved) &&
            (!found || m.mountPoint.size() >= found->mountPoint.size())) {
            found = m;
        }
    }
    return found;
}

std::vector<MountEntry> ReadMountTable(const std::string& tablePath) {
    std::vector<MountEntry> table;
    std::ifstream in(tablePath);
    std::string line;
    while (std::getline(in, line)) {
        std::istringstream fields(line);
        std::string source, mountPoint, type, options;
        // Splitting comes before decoding: a blank inside a mount point is still \040 here, so the
        // name reads as one field.
        if (fields >> source >> mountPoint >> type >> options) {
            table.push_back({DecodeField(source), DecodeField(mountPoint), DecodeField(type),
                             DecodeField(options)});
        }
    }
    return table;
}

FileSystemInfo SystemFileSystems::Holding(const std::string& path) const {
    FileSystemInfo info;
    struct stat st {};
    if (path.empty() || ::stat(path.c_str(), &st) != 0) {
        info.mountPoint = "/";
        return info;
    }
    info.device = static_cast<uint64_t>(st.st_dev);
    info.freeMB = GetFreeSpaceMB(path);
    info.writable = WritableHere(path);

    const std::optional<MountEntry> mount = MountHolding(path);
    info.mountPoint = mount ? mount->mountPoint : "/";
    return info;
}

std::vector<FileSystemInfo> SystemFileSystems::BlockFileSystems() const {
    const std::vector<MountEntry> table = ReadMountTable();
    std::vector<FileSystemInfo> found;
    for (std::size_t i = 0; i < table.size(); ++i) {
        const MountEntry& m = table[i];
        if (m.source.rfind("/dev/", 0) != 0) {
            continue;
        }
        bool hidden = false;
        // A later mount on the same folder hides this one, and stat on that path would describe
        // the later one.
        for (std::size_t j = i + 1; j < table.size() && !hidden; ++j) {
            hidden = table[j].mountPoint == m.mountPoint;
        }
        struct stat st {};
        // Containers bind single files (/etc/hosts) from block devices; only folders can hold one.
        if (hidden || ::stat(m.mountPoint.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) {
            continue;
        }
        FileSystemInfo info;
        info.mountPoint = m.mountPoint;
        info.device = static_cast<uint64_t>(st.st_dev);
        info.freeMB = GetFreeSpaceMB(m.mountPoint);
        info.writable = !HasOption(m.options, "ro") && WritableHere(m.mountPoint);
        found.push_back(std::move(info));
    }
    return found;
}
