#pragma once

#include <string>

// A folder of the run's own inside the engine's private temporary folder, removed with all it
// holds when the object goes.
class PrivateRunFolder {
public:
    PrivateRunFolder() = default;
    ~PrivateRunFolder();
    PrivateRunFolder(const PrivateRunFolder&) = delete;
    PrivateRunFolder& operator=(const PrivateRunFolder&) = delete;

    // Makes a fresh folder named from prefix; false with a message when none can be made.
    bool Create(const std::string& prefix, std::string* error);
    // Ends in '/'; empty before Create.
    const std::string& path() const { return folder_; }

private:
    std::string folder_;
};
