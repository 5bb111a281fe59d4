#pragma once

#include <string>

// Where the settings file is read from and saved to. The file beside the program comes first, so
// a program folder the user owns keeps working as it always has; an installed program folder the
// user cannot write sends the settings to the user's configuration folder.
struct SettingsLocation {
    std::string readPath;
    std::string writePath;
};

struct SettingsFacts {
    bool besideExists = false;
    bool besideWritable = false;
    bool folderWritable = false;
    bool userFileExists = false;
    // The program folder is a package's (it holds kPackageMarkerName) or another user's: it is
    // never written, whoever runs the program, root included.
    bool installed = false;
};

// Installed by the package into its program folder; a portable folder has none.
inline constexpr const char* kPackageMarkerName = "package-owned";

// A file beside the program that exists is read, and saved to when writable. A read-only one is
// read until the user has settings of their own, which win from then on (saves go there, and
// reading the read-only file again would lose them). An installed program folder's file is read
// the same way but never saved to.
SettingsLocation ChooseSettingsLocation(const std::string& besidePath, const std::string& userPath,
                                        const SettingsFacts& facts);

// The user's file: <configuration folder>/<application name>/<settings file name>.
std::string UserSettingsPath(const std::string& configFolder, const std::string& appName);

// Asks the file system about the program folder (ending in '/') and the user's file.
SettingsLocation FindSettingsLocation(const std::string& programFolder, const std::string& appName);
