/*
 * Packs file names into one byte string and unpacks them under the same size cap. The names "a"
 * and "bc" take five bytes, each closed by a NUL; an empty list takes none, one empty name a
 * single NUL.
 */
#include "FileList.h"

std::optional<std::string> EncodeFileList(const std::vector<std::string>& names) {
    std::string out;
    for (const std::string& name : names) {
        if (name.find('\0') != std::string::npos ||
            out.size() + name.size() + 1 > kMaxFileListBytes) {
            return std::nullopt;
        }
        out += name;
        out += '\0';
    }
    return out;
}

std::optional<std::vector<std::string>> DecodeFileList(std::string_view bytes) {
    if (bytes.size() > kMaxFileListBytes || (!bytes.empty() && bytes.back() != '\0')) {
        return std::nullopt;
    }
    std::vector<std::string> names;
    while (!bytes.empty()) {
        // Always finds a NUL, because the check above made sure that the last byte is one.
        const std::size_t end = bytes.find('\0');
        names.emplace_back(bytes.substr(0, end));
        bytes.remove_prefix(end + 1);
    }
    return names;
}
