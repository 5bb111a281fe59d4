/*
 * Derives folder and file names by string work alone, without asking the file system whether they
 * exist; the program's own folders build on GetAppFolder and its trailing '/'.
 */
#include "PathUtils.h"

std::string GetWindowsFolder() {
    std::string folder = GetAppFolder();
    folder.pop_back();
    return folder;
}

std::string GetSystemFolder() {
    return GetAppFolder() + "system";
}

// For "/v/a.mp4" and pid 42 this gives "/v/.a.mp4.part-42.mp4". The tail takes 12 bytes there, so
// a 255-byte name would be cut to 242. A leading dot starts no extension.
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

std::string GetFolderOfPath(std::string_view path) {
    const auto slash = path.rfind('/');
    return slash == std::string_view::npos ? std::string() : std::string(path.substr(0, slash + 1));
}
