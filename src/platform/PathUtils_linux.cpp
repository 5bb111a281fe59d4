/*
 * Answers questions about paths and creates, moves or removes files and folders by direct system
 * calls. The functions share no state and report failure through their return value. Queries
 * follow symbolic links, while the two removers check their target with lstat, so that a link is
 * refused and not followed.
 */
#include <fcntl.h>
#include <pwd.h>
#include <stdio.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>
#include <system_error>

#include "PathUtils.h"

std::string GetAppFolder() {
    std::error_code ec;
    const auto exe = std::filesystem::read_symlink("/proc/self/exe", ec);
    if (ec) {
        // Still ends in '/', so callers can append a file name; it then resolves against the
        // current folder.
        return "./";
    }
    return exe.parent_path().string() + "/";
}

std::string GetProgramPath() {
    std::error_code ec;
    const auto exe = std::filesystem::read_symlink("/proc/self/exe", ec);
    return ec ? std::string() : exe.string();
}

std::string GetHomeFolder() {
    std::string home;
    if (const char* env = ::getenv("HOME"); env != nullptr && env[0] == '/') {
        home = env;
    } else if (const passwd* pw = ::getpwuid(::getuid()); pw != nullptr && pw->pw_dir != nullptr) {
        home = pw->pw_dir;
    } else {
        home = "/";
    }
    if (home.back() != '/') {
        home += '/';
    }
    return home;
}

std::string GetUserConfigFolder() {
    // A relative XDG_CONFIG_HOME is invalid and ignored.
    if (const char* env = ::getenv("XDG_CONFIG_HOME"); env != nullptr && env[0] == '/') {
        std::string folder = env;
        if (folder.back() != '/') {
            folder += '/';
        }
        return folder;
    }
    return GetHomeFolder() + ".config/";
}

int IsWritable(const std::string& path) {
    // access() checks with the real user id, whereas IsOwnedByUser compares the effective one.
    return !path.empty() && ::access(path.c_str(), W_OK) == 0 ? 1 : 0;
}

int FileExists(const std::string& path) {
    struct stat st {};
    return !path.empty() && ::stat(path.c_str(), &st) == 0 ? 1 : 0;
}

int IsOwnedByUser(const std::string& path) {
    struct stat st {};
    return !path.empty() && ::stat(path.c_str(), &st) == 0 && st.st_uid == ::geteuid() ? 1 : 0;
}

int FolderExists(const std::string& path) {
    // "Could be made the current folder", without touching the process's current folder.
    struct stat st {};
    return !path.empty() && ::stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode) &&
                   ::access(path.c_str(), X_OK) == 0
               ? 1
               : 0;
}

int MakeFolderPath(const std::string& path) {
    if (path.empty()) {
        return 1;
    }
    std::string built;
    std::size_t pos = 0;
    if (path.front() == '/') {
        built = "/";
        pos = 1;
    }
    while (pos < path.size()) {
        auto slash = path.find('/', pos);
        if (slash == std::string::npos) {
            slash = path.size();
        }
        const std::string level = path.substr(pos, slash - pos);
        pos = slash + 1;
        // Doubled and trailing slashes give empty levels: "/a//b/" makes "/a", then "/a/b".
        if (level.empty()) {
            continue;
        }
        if (!built.empty() && built.back() != '/') {
            built += '/';
        }
        built += level;
        if (FolderExists(built)) {
            continue;
        }
        // Another process may create the level between the check and mkdir, so EEXIST counts as
        // success if a folder that can be entered stands there now.
        if (::mkdir(built.c_str(), 0777) != 0 && !(errno == EEXIST && FolderExists(built))) {
            return 0;
        }
    }
    return 1;
}

int64_t GetFreeSpaceMB(const std::string& path) {
    struct statvfs vfs {};
    if (path.empty() || ::statvfs(path.c_str(), &vfs) != 0) {
        return -1;
    }
    const uint64_t blockSize = vfs.f_frsize != 0 ? vfs.f_frsize : vfs.f_bsize;
    // f_bavail counts blocks of f_frsize bytes. With 1000000 free blocks of 4096 bytes, 1000000 /
    // 1024 gives 976, and 976 * 4096 / 1024 gives 3904, where the exact figure is 3906. Fewer than
    // 1024 free blocks give 0.
    return static_cast<int64_t>((static_cast<uint64_t>(vfs.f_bavail) / 1024) * blockSize / 1024);
}

uint32_t GetFileSize32(const std::string& path) {
    struct stat st {};
    if (::stat(path.c_str(), &st) != 0) {
        return 0;
    }
    // Only the low 32 bits are kept: a file of 5 GiB reports 1073741824. A result of 0 can also
    // mean an empty file or a failed stat.
    return static_cast<uint32_t>(static_cast<uint64_t>(st.st_size) & 0xFFFFFFFFu);
}

bool GetFileSize64(const std::string& path, uint64_t* size) {
    struct stat st {};
    if (::stat(path.c_str(), &st) != 0) {
        return false;
    }
    *size = static_cast<uint64_t>(st.st_size);
    return true;
}

int MoveFileNoReplace(const std::string& from, const std::string& to) {
    if (::renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE) == 0) {
        return 1;
    }
    // File systems without that flag: a hard link cannot replace anything either.
    if (errno == EINVAL && ::link(from.c_str(), to.c_str()) == 0) {
        ::unlink(from.c_str());
        return 1;
    }
    return 0;
}

int DeleteFolderTree(const std::string& folder) {
    if (folder.size() < 2) {
        return 0;  // "" or "/": never the root
    }
    // The last character is cut without a look, so the path must end in '/'. With the slash left
    // on, lstat would follow a link to its folder.
    const std::string target = folder.substr(0, folder.size() - 1);
    struct stat st {};
    if (::lstat(target.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) {
        return 0;
    }
    std::error_code ec;
    const auto resolved = std::filesystem::canonical(target, ec);
    // "/tmp/../" passes the length check, and only resolving it shows that it is the root.
    if (ec || resolved == resolved.root_path()) {
        return 0;  // never the root, however it is spelled
    }
    std::filesystem::remove_all(target, ec);
    return ec ? 0 : 1;
}

int RemoveFileMadeSince(const std::string& path, int64_t sinceSeconds) {
    struct stat st {};
    // Times compare in whole seconds: with sinceSeconds 1000, a file changed at 1000.2 goes and
    // one changed at 999.9 stays.
    if (::lstat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode) || st.st_mtime < sinceSeconds) {
        return 0;
    }
    return ::unlink(path.c_str()) == 0 ? 1 : 0;
}
