#include "PathUtils.h"

#include "FileOperations.h"

std::string GetWindowsFolder() {
    std::string folder = GetAppFolder();
    folder.pop_back();
    return folder;
}

std::string GetSystemFolder() {
    return GetAppFolder() + "system";
}

std::string PartialOutputName(const std::string& path, int pid) {
    const std::size_t slash = path.rfind('/');
    const std::string folder = slash == std::string::npos ? "./" : path.substr(0, slash + 1);
    const std::string name = slash == std::string::npos ? path : path.substr(slash + 1);
    const std::size_t dot = name.rfind('.');
    const std::string ext = dot == std::string::npos || dot == 0 ? "" : name.substr(dot);
    const std::string tail = ".part-" + std::to_string(pid) + ext;
    // The added dot and tail must not push a name that fits past what a folder entry holds.
    constexpr std::size_t kNameMax = 255;
    std::string base = name;
    if (1 + base.size() + tail.size() > kNameMax) {
        base.resize(kNameMax > tail.size() + 1 ? kNameMax - tail.size() - 1 : 0);
    }
    return folder + "." + base + tail;
}

std::string NumberedOutputName(const std::string& stemPath, int n, const std::string& extension) {
    return stemPath + "_" + std::to_string(n) + extension;
}

std::string NextFreeOutputName(const std::string& path) {
    const std::size_t slash = path.rfind('/');
    const std::size_t nameStart = slash == std::string::npos ? 0 : slash + 1;
    std::size_t dot = path.rfind('.');
    if (dot == std::string::npos || dot <= nameStart) {
        dot = path.size();
    }
    std::string stem = path.substr(0, dot);
    const std::string extension = path.substr(dot);
    int n = 0;
    const std::size_t underscore = stem.rfind('_');
    if (underscore != std::string::npos && underscore > nameStart && underscore + 1 < stem.size() &&
        underscore + 10 > stem.size() &&
        stem.find_first_not_of("0123456789", underscore + 1) == std::string::npos &&
        stem[underscore + 1] != '0') {
        n = std::stoi(stem.substr(underscore + 1));
        stem.resize(underscore);
    }
    std::string candidate;
    do {
        candidate = NumberedOutputName(stem, ++n, extension);
    } while (PathTaken(candidate));
    return candidate;
}

std::string GetFolderOfPath(std::string_view path) {
    const auto slash = path.rfind('/');
    return slash == std::string_view::npos ? std::string() : std::string(path.substr(0, slash + 1));
}
