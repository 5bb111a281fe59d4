#include <dirent.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "PrivateFolders.h"

uint64_t NameHash(std::string_view text) {
    uint64_t hash = 1469598103934665603ull;
    for (const char c : text) {
        hash = (hash ^ static_cast<unsigned char>(c)) * 1099511628211ull;
    }
    return hash;
}

std::string EncodeFileNameComponent(std::string_view name) {
    std::string out;
    for (std::size_t i = 0; i < name.size(); ++i) {
        const unsigned char c = static_cast<unsigned char>(name[i]);
        const bool plain = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') ||
                           (c >= '0' && c <= '9') || c == '_' || c == '-' || (c == '.' && i > 0);
        if (plain) {
            out += static_cast<char>(c);
        } else {
            char hex[4];
            std::snprintf(hex, sizeof hex, "%%%02X", c);
            out += hex;
        }
    }
    if (out.empty()) {
        out = "%";
    }
    if (out.size() > 160) {
        char tail[24];
        std::snprintf(tail, sizeof tail, "~%016llx",
                      static_cast<unsigned long long>(NameHash(name)));
        out = out.substr(0, 140) + tail;
    }
    return out;
}

bool EnsurePrivateFolder(const std::string& folder) {
    if (::mkdir(folder.c_str(), 0700) != 0 && errno != EEXIST) {
        return false;
    }
    struct stat st {};
    if (::lstat(folder.c_str(), &st) != 0) {
        return false;
    }
    return S_ISDIR(st.st_mode) && st.st_uid == ::geteuid() && (st.st_mode & 077) == 0;
}

namespace {

std::string WithSlash(std::string folder) {
    if (folder.empty() || folder.back() != '/') {
        folder += '/';
    }
    return folder;
}

std::string UsableBase(const char* variable, const char* fallback) {
    const char* env = ::getenv(variable);
    if (env != nullptr && env[0] == '/') {
        struct stat st {};
        if (::stat(env, &st) == 0 && S_ISDIR(st.st_mode) && ::access(env, W_OK | X_OK) == 0) {
            return WithSlash(env);
        }
    }
    return fallback;
}

}  // namespace

namespace {

// $XDG_RUNTIME_DIR, ending in '/', when it is a folder of this user that nobody else may enter.
std::string PrivateXdgRuntimeDir() {
    const char* env = ::getenv("XDG_RUNTIME_DIR");
    if (env != nullptr && env[0] == '/') {
        const std::string folder = WithSlash(env);
        struct stat st {};
        if (::stat(folder.c_str(), &st) == 0 && S_ISDIR(st.st_mode) && st.st_uid == ::geteuid() &&
            (st.st_mode & 077) == 0) {
            return folder;
        }
    }
    return {};
}

bool IsPrivateFolderOfOurs(const std::string& path) {
    struct stat st {};
    return ::lstat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode) && st.st_uid == ::geteuid() &&
           (st.st_mode & 077) == 0;
}

// A folder of ours made earlier by mkdtemp with this prefix, the first by name so that every
// instance picks the same; empty when there is none. Entries of other shapes or owners, such as
// another user's folder or link planted under the name, are passed over, never used.
std::string FindMadeFolder(const std::string& base, const std::string& prefix) {
    DIR* dir = ::opendir(base.c_str());
    if (dir == nullptr) {
        return {};
    }
    std::string best;
    while (const dirent* entry = ::readdir(dir)) {
        const std::string name = entry->d_name;
        if (name.size() == prefix.size() + 6 && name.compare(0, prefix.size(), prefix) == 0 &&
            (best.empty() || name < best) && IsPrivateFolderOfOurs(base + name)) {
            best = name;
        }
    }
    ::closedir(dir);
    return best.empty() ? std::string() : base + best + "/";
}

}  // namespace

std::string GetRuntimeFolder() {
    if (std::string folder = PrivateXdgRuntimeDir(); !folder.empty()) {
        return folder;
    }
    const std::string folder = "/tmp/runtime-" + std::to_string(::geteuid());
    return EnsurePrivateFolder(folder) ? folder + "/" : std::string();
}

std::string GetPrivateTempFolder(std::string_view appName, std::string* why) {
    const std::string component = EncodeFileNameComponent(appName);
    if (const std::string runtime = PrivateXdgRuntimeDir(); !runtime.empty()) {
        // Nobody else can enter the runtime folder, so a fixed name there cannot be taken first.
        const std::string folder = runtime + "temp-" + component;
        if (EnsurePrivateFolder(folder)) {
            return folder + "/";
        }
        if (why != nullptr) {
            *why = folder + " is not a private folder of this user";
        }
        return {};
    }
    // In a shared folder a fixed name could be taken first by someone else: the folder gets an
    // unpredictable name, made fresh once and found again by later starts.
    const std::string base = UsableBase("TMPDIR", "/tmp/");
    const std::string prefix = component + "-" + std::to_string(::geteuid()) + ".";
    if (std::string found = FindMadeFolder(base, prefix); !found.empty()) {
        return found;
    }
    std::string pattern = base + prefix + "XXXXXX";
    if (::mkdtemp(pattern.data()) == nullptr) {
        if (why != nullptr) {
            *why = "cannot create a private folder in " + base + ": " + std::strerror(errno);
        }
        return {};
    }
    return pattern + "/";
}
