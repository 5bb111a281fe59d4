/*
 * Holds the one process-wide state object and decides which temp folder its users get.
 */
#include "AppGlobals.h"

#include "platform/PrivateFolders.h"

// Built on the first call; every later call returns the same object.
AppGlobals& AppGlobals::Get() {
    static AppGlobals globals;
    return globals;
}

std::string AppGlobals::TempFolder() const {
    // The fallback is worked out from appName at each call, so appName must be set before.
    return tempFolder.empty() ? GetPrivateTempFolder(appName) : tempFolder;
}
