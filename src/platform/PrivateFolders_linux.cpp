#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>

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

std::string GetRuntimeFolder() {
    const char* env = ::getenv("XDG_RUNTIME_DIR");
    if (env != nullptr && env[0] == '/') {
        const std::string folder = WithSlash(env);
        struct stat st {};
        if (::stat(folder.c_str(), &st) == 0 && S_ISDIR(st.st_mode) && st.st_uid == ::geteuid() &&
            (st.st_mode & 077) == 0) {
            return folder;
        }
    }
    const std::string folder = "/tmp/runtime-" + std::to_string(::geteuid());
    return EnsurePrivateFolder(folder) ? folder + "/" : std::string();
}

std::string GetPrivateTempFolder(std::string_view appName) {
    const std::string folder = UsableBase("TMPDIR", "/tmp/") + EncodeFileNameComponent(appName) +
                               "-" + std::to_string(::geteuid());
    return EnsurePrivateFolder(folder) ? folder + "/" : std::string();
}
