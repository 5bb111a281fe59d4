#pragma once

#include <string>
#include <string_view>

// The temp space of one running instance: a folder of its own inside the user's private temp
// folder, so two instances (two sessions of one user among them) never meet in a file. Named
// after the process and its start time; folders of instances that are gone are swept when the
// next one starts, this one is removed with everything in it when the object ends.
class InstanceTempFolder {
public:
    explicit InstanceTempFolder(std::string_view appName);
    ~InstanceTempFolder();
    InstanceTempFolder(const InstanceTempFolder&) = delete;
    InstanceTempFolder& operator=(const InstanceTempFolder&) = delete;

    // Ends in '/'; empty when no folder could be had.
    const std::string& path() const { return path_; }
    // Why there is none, naming the folder.
    const std::string& error() const { return error_; }

    // This process's folder name inside the user's folder.
    static std::string OwnName();
    // Whether a folder of that name belongs to a process that still runs.
    static bool OwnerRuns(const std::string& name);

private:
    std::string path_;
    std::string error_;
};
