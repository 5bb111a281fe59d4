#pragma once

#include <string>

#include "SettingsLocation.h"
#include "profiles/AppSettings.h"
#include "profiles/ProfileTable.h"

// The process-wide state, alive from start-up to the end of the process.
struct AppGlobals {
    std::string appName;    // as read, at most 255 characters; names the single-instance lock
    std::string appTitle;   // titles the main window and every message box
    std::string blockName;  // MakeBlockName(appName); engine block and -sfm value
    int isVista = 0;
    int isJoinerEdition = 0;
    int autoShutdown = 0;
    AppSettings settings;
    ProfileTable profiles;
    ProfileChoices choices;
    SettingsLocation settingsFile;  // empty paths: the file beside the program
    std::string tempFolder;  // this instance's own temp space, ending in '/'; set by start-up

    // tempFolder, or the user's private temp folder for globals made without a start-up.
    std::string TempFolder() const;

    static AppGlobals& Get();
};
