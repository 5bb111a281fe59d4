#include "Startup.h"

#include <iostream>

#include "AppNames.h"
#include "FilterLibrary.h"
#include "SettingsLocation.h"
#include "SystemVersion.h"
#include "platform/FileHandOver.h"
#include "platform/InstanceLock.h"
#include "platform/PathUtils.h"
#include "platform/PrivateFolders.h"
#include "profiles/ProfileDatabase.h"
#include "profiles/SettingsStore.h"

int RunStartup(const StartupEnvironment& env, AppGlobals& globals, std::ostream& out) {
    const AppNames names = ReadAppNames(AppIniPath(env.programFolder));
    globals.appName = names.appName;
    globals.appTitle = names.appTitle;
    globals.blockName = names.blockName;

    InstanceLock lock;
    switch (env.singleInstance ? lock.Acquire(globals.appName) : InstanceLock::Result::Acquired) {
        case InstanceLock::Result::HeldElsewhere:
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

    globals.isVista = IsWindowsMajor6();
    if (globals.isVista == 0) {
        const std::string systemFolder = env.programFolder + "system";
        RegisterFilterLibrary(systemFolder + "/RUZAR.dll");
        RegisterFilterLibrary(systemFolder + "/ZAZUZ.dll");
    }

    const std::string temp = GetPrivateTempFolder(globals.appName);
    std::string error;
    if (temp.empty()) {
        out << kOutFileError << std::flush;
        return 1;
    }
    if (!LoadProfiles(env.programFolder + "dsp_data.dll", temp + "dsp_datas.bin", globals.profiles,
                      &error)) {
        out << error << std::flush;
        return 1;
    }
    const std::string home = GetHomeFolder();
    globals.settingsFile = FindSettingsLocation(env.programFolder, globals.appName);
    LoadSettings(globals.settingsFile.readPath, globals.profiles,
                 SettingsDefaults{home + "OutputFolder/", home}, globals.settings, globals.choices);

    if (env.runMainWindow) {
        env.runMainWindow(globals);
    }
    return 0;
}
