/*
 * Decides where the settings are read from and where they are saved, which may be two different
 * paths. FindSettingsLocation gathers what the file system says into SettingsFacts, and
 * ChooseSettingsLocation decides from those facts alone, without touching a file.
 */
#include "SettingsLocation.h"

#include "platform/PathUtils.h"
#include "profiles/SettingsStore.h"

SettingsLocation ChooseSettingsLocation(const std::string& besidePath, const std::string& userPath,
                                        const SettingsFacts& facts) {
    // Saves go to the user's path in each installed case; with neither file present, the read path
    // is the user's file too, although it does not exist yet.
    if (facts.installed) {
        return {facts.besideExists && !facts.userFileExists ? besidePath : userPath, userPath};
    }
    if (facts.besideExists) {
        if (facts.besideWritable) {
            return {besidePath, besidePath};
        }
        return {facts.userFileExists ? userPath : besidePath, userPath};
    }
    if (facts.folderWritable) {
        return {besidePath, besidePath};
    }
    return {userPath, userPath};
}

std::string UserSettingsPath(const std::string& configFolder, const std::string& appName) {
    // The name comes from a file; it names one folder, never a path.
    std::string folder;
    for (const char c : appName) {
        folder += c == '/' ? '_' : c;
    }
    // A name of ".." would otherwise climb out of the configuration folder, and an empty one would
    // put the file directly into it.
    if (folder.empty() || folder == "." || folder == "..") {
        folder = "converter";
    }
    return configFolder + folder + "/" + std::string(kSettingsFileName);
}

SettingsLocation FindSettingsLocation(const std::string& programFolder,
                                      const std::string& appName) {
    const std::string beside = programFolder + std::string(kSettingsFileName);
    const std::string user = UserSettingsPath(GetUserConfigFolder(), appName);
    SettingsFacts facts;
    facts.besideExists = FileExists(beside) == 1;
    facts.besideWritable = facts.besideExists && IsWritable(beside) == 1;
    facts.folderWritable = IsWritable(programFolder) == 1;
    facts.userFileExists = FileExists(user) == 1;
    // FolderExists guards the ownership test, so a folder that is missing is not taken for another
    // user's.
    facts.installed = FileExists(programFolder + kPackageMarkerName) == 1 ||
                      (FolderExists(programFolder) == 1 && IsOwnedByUser(programFolder) != 1);
    return ChooseSettingsLocation(beside, user, facts);
}
