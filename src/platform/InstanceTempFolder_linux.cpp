#include "InstanceTempFolder.h"

#include <dirent.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "PrivateFolders.h"

namespace {

// The process's start time in clock ticks since boot (field 22 of /proc/<pid>/stat): with the
// pid it names one process for good, as pids are used again.
std::string StartTimeOf(const std::string& pid) {
    std::ifstream in("/proc/" + pid + "/stat");
    std::string text;
    std::getline(in, text);
    // The command name in parentheses may hold blanks and ')': the fields follow the last one.
    const auto close = text.rfind(')');
    if (close == std::string::npos) {
        return {};
    }
    std::istringstream fields(text.substr(close + 1));
    std::string field;
    for (int i = 3; i <= 22 && fields >> field; ++i) {
        if (i == 22) {
            return field;
        }
    }
    return {};
}

bool AllDigits(const std::string& s) {
    return !s.empty() && s.find_first_not_of("0123456789") == std::string::npos;
}

}  // namespace

std::string InstanceTempFolder::OwnName() {
    const std::string pid = std::to_string(::getpid());
    return pid + "-" + StartTimeOf(pid);
}

bool InstanceTempFolder::OwnerRuns(const std::string& name) {
    const auto dash = name.find('-');
    if (dash == std::string::npos) {
        return false;
    }
    const std::string pid = name.substr(0, dash);
    const std::string start = name.substr(dash + 1);
    if (!AllDigits(pid) || !AllDigits(start) || pid.size() > 9) {
        return false;
    }
    const std::string now = StartTimeOf(pid);
    if (now.empty()) {
        // Unreadable is not gone (no descriptor left, say): only a process that is no more
        // loses its folder.
        return ::kill(std::stoi(pid), 0) == 0 || errno != ESRCH;
    }
    return now == start;
}

InstanceTempFolder::InstanceTempFolder(std::string_view appName) {
    const std::string user = GetPrivateTempFolder(appName, &error_);
    if (user.empty()) {
        return;
    }
    if (DIR* dir = ::opendir(user.c_str())) {
        while (const dirent* entry = ::readdir(dir)) {
            const std::string name = entry->d_name;
            // Only folders named like an instance's; the rest of the folder is not ours to judge.
            const auto dash = name.find('-');
            if (dash == std::string::npos || !AllDigits(name.substr(0, dash)) ||
                !AllDigits(name.substr(dash + 1)) || OwnerRuns(name)) {
                continue;
            }
            std::error_code ec;
            std::filesystem::remove_all(user + name, ec);
        }
        ::closedir(dir);
    }
    const std::string folder = user + OwnName();
    if (::mkdir(folder.c_str(), 0700) != 0) {
        error_ = "cannot create the folder " + folder + ": " + std::strerror(errno);
        return;
    }
    path_ = folder + "/";
}

InstanceTempFolder::~InstanceTempFolder() {
    if (!path_.empty()) {
        std::error_code ec;
        std::filesystem::remove_all(path_, ec);
    }
}
