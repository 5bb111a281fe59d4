/*
 * Sets up the converter window for tests and reads back what it shows. Load fills globals once,
 * then each Open picks a profile and builds a new window on them; Statuses and Texts report the
 * rows of that window and the messages its prompter has recorded. Statuses uses dlg unchecked, so
 * it needs an Open that returned true.
 */
#include "support/WindowFixture.h"

#include <unistd.h>

#include <algorithm>
#include <filesystem>

#include "profiles/ProfileDatabase.h"
#include "profiles/SettingsStore.h"
#include "support/ProfileLookup.h"
#include "ui/SourceRowsModel.h"

bool WindowFixture::Load(const std::string& appName, const std::string& scratch,
                         const std::string& folder) {
    std::string error;
    if (!LoadProfiles(PROGRAM_DIR "/dsp_data.dll", scratch, globals.profiles, &error)) {
        return false;
    }
    LoadSettings(folder + "no-settings-here", globals.profiles, {folder, folder}, globals.settings,
                 globals.choices);
    globals.appName = globals.appTitle = appName;
    // The block's name is one namespace for all of the user's processes: the process number
    // keeps runs of the same test elsewhere on the machine apart.
    globals.blockName = appName + " " + std::to_string(::getpid());
    // Runs after the process number is appended, so that blank goes too: "My App" in process 42
    // gives "My_App_42".
    std::replace(globals.blockName.begin(), globals.blockName.end(), ' ', '_');
    return true;
}

bool WindowFixture::Open(const std::string& programFolder, const std::string& outputFolder,
                         const std::string& profile) {
    // The old window goes before the prompter is cleared and the settings change, so nothing it
    // does while closing lands in the new window's record. A script has to be filled in after
    // Open, since Open empties it.
    dlg.reset();
    prompter.shown.clear();
    prompter.script.clear();
    globals.settings.OutputFormat = ProfileIndexOf(globals.profiles, profile);
    // An unknown profile leaves dlg null and OutputFormat at -1, so a failed Open must be followed
    // by a good one before the window is used.
    if (globals.settings.OutputFormat < 0) {
        return false;
    }
    globals.settings.OutputFolder = outputFolder;
    dlg = std::make_unique<CConverterDlg>(globals, programFolder);
    dlg->SetPrompter(&prompter);
    dlg->show();
    return true;
}

QStringList WindowFixture::Statuses() const {
    QStringList s;
    for (int i = 0; i < dlg->rows()->rowCount(); ++i) {
        s << dlg->rows()->Status(i);
    }
    return s;
}

std::vector<std::string> WindowFixture::Texts() const {
    std::vector<std::string> t;
    for (const auto& s : prompter.shown) {
        t.push_back(s.text);
    }
    return t;
}

std::vector<std::string> FolderEntries(const std::string& folder) {
    std::vector<std::string> names;
    // The iterator leaves out "." and "..", does not enter subfolders and throws when the folder
    // cannot be opened. Its order is unspecified, hence the sort.
    for (const auto& e : std::filesystem::directory_iterator(folder)) {
        names.push_back(e.path().filename().string());
    }
    std::sort(names.begin(), names.end());
    return names;
}
