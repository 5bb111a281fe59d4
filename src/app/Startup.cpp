/*
 * Runs one program start from names to window, filling the caller's globals step by step. Later
 * steps read what earlier ones stored: the application name keys the lock, the hand-over, the temp
 * folder and the settings lookup, and the profiles must be loaded before the settings that are
 * read against them. The lock and the temp folder are locals, so both last until the window
 * callback has returned.
 */
#include "Startup.h"

#include <iostream>

#include "AppNames.h"
#include "FilterLibrary.h"
#include "SettingsLocation.h"
#include "SystemVersion.h"
#include "platform/FileHandOver.h"
#include "platform/InstanceLock.h"
#include "platform/InstanceTempFolder.h"
#include "platform/MessagePort.h"
#include "platform/PathUtils.h"
#include "platform/PrivateFolders.h"
#include "platform/RegularFile.h"
#include "platform/SharedMemory.h"
#include "profiles/ProfileDatabase.h"
#include "profiles/SettingsStore.h"

int RunStartup(const StartupEnvironment& env, AppGlobals& globals, std::ostream& out) {
    const AppNames names = ReadAppNames(AppIniPath(env.programFolder));
    globals.appName = names.appName;
    globals.appTitle = names.appTitle;
    globals.blockName = names.blockName;

    InstanceLock lock;
    // With singleInstance false, Acquire is not called at all and the run continues as if it held
    // the lock.
    switch (env.singleInstance ? lock.Acquire(globals.appName) : InstanceLock::Result::Acquired) {
        case InstanceLock::Result::HeldElsewhere:
            // The box appears when there are no files or the hand-over did not succeed; either way
            // the exit code is 0. This is the one place that needs env.prompter to be non-null.
            if (!env.files.empty() &&
                HandOverFiles(globals.appName, env.files, kHandOverTimeoutMs)) {
                return 0;
            }
            env.prompter->Show(kAlreadyLaunchedText, globals.appTitle, Prompter::Buttons::Ok,
                               Prompter::Icon::None);
            return 0;
        case InstanceLock::Result::Unavailable:
            std::cerr << "warning: no private runtime folder; a second instance is not refused\n";
            break;
        case InstanceLock::Result::Acquired:
            break;
    }

    // What windows killed or logged out left behind. Batch workers start side by side without
    // the instance lock, so only what nobody holds goes.
    SharedMemory::SweepStale();
    MessagePort::SweepStale();

    globals.isVista = IsWindowsMajor6();
    // IsWindowsMajor6 yields 0 here, so this branch runs; the results are ignored, and a library
    // that fails to register does not stop the start.
    if (globals.isVista == 0) {
        const std::string systemFolder = env.programFolder + "system";
        RegisterFilterLibrary(systemFolder + "/RUZAR.dll");
        RegisterFilterLibrary(systemFolder + "/ZAZUZ.dll");
    }

    // Removed with everything in it when the run ends, however the window closes.
    const InstanceTempFolder temp(globals.appName);
    std::string error;
    if (temp.path().empty()) {
        out << kOutFileError << temp.error() << "\n" << std::flush;
        return 1;
    }
    if (!LoadUsableProfiles(env.programFolder + "dsp_data.dll", temp.path() + "dsp_datas.bin",
                            globals.profiles, &error)) {
        out << error << std::flush;
        return 1;
    }
    // Set only once the profiles are loaded, so both failure returns above leave it as the caller
    // had it.
    globals.tempFolder = temp.path();
    const std::string home = GetHomeFolder();
    globals.settingsFile = FindSettingsLocation(env.programFolder, globals.appName);
    if (const std::string& path = globals.settingsFile.readPath; FileExists(path)) {
        // Read as missing; the defaults stand and no save replaces what could not be read.
        if (const std::string why = RegularFileRefusal(path); !why.empty()) {
            std::cerr << "the settings are not read: " << why << "\n";
        }
    }
    // home must end in '/': "/home/u/" gives "/home/u/OutputFolder/".
    LoadSettings(globals.settingsFile.readPath, globals.profiles,
                 SettingsDefaults{home + "OutputFolder/", home}, globals.settings, globals.choices);
    SettleStoredChoices(globals.profiles, globals.settings, globals.choices);

    if (env.runMainWindow) {
        env.runMainWindow(globals);
    }
    // The globals outlive this call but the folder does not, so the path is dropped before temp is
    // destroyed.
    globals.tempFolder.clear();
    return 0;
}
