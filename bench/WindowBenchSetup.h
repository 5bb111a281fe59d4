#pragma once

// What the window benches share: a private folder the window's program, runtime and media live
// in (set up before QApplication reads the environment), and globals with the shipped database.

#include <stdlib.h>

#include <QByteArray>
#include <cstdio>
#include <filesystem>
#include <string>

#include "app/AppGlobals.h"
#include "profiles/ProfileDatabase.h"
#include "profiles/SettingsStore.h"

// "" when the folder cannot be made; otherwise it ends in '/' and holds runtime/, program/ (with
// the engine), media/ and out/.
inline std::string MakeWindowBenchFolder(const std::string& tag) {
    namespace fs = std::filesystem;
    qputenv("QT_QPA_PLATFORM", "offscreen");
    std::string base = "/tmp/bench-" + tag + "-XXXXXX";
    if (::mkdtemp(base.data()) == nullptr) {
        return "";
    }
    const std::string dir = base + "/";
    for (const char* sub : {"runtime", "program", "media", "out"}) {
        fs::create_directory(dir + sub);
    }
    fs::permissions(dir + "runtime", fs::perms::owner_all, fs::perm_options::replace);
    qputenv("XDG_RUNTIME_DIR", QByteArray::fromStdString(dir + "runtime"));
    qputenv("TMPDIR", QByteArray::fromStdString(dir));
    fs::create_symlink(PROGRAM_DIR "/rav", dir + "program/rav");
    return dir;
}

// The shipped profiles and default settings with outputFolder; the profile named shortName
// chosen when given.
inline bool LoadWindowBenchGlobals(AppGlobals& g, const std::string& name, const std::string& dir,
                                   const std::string& outputFolder,
                                   const std::string& shortName = "") {
    g.appName = g.appTitle = g.blockName = name;
    std::string error;
    if (!LoadProfiles(PROGRAM_DIR "/dsp_data.dll", dir + "db.bin", g.profiles, &error)) {
        std::fprintf(stderr, "%s", error.c_str());
        return false;
    }
    LoadSettings(dir + "none", g.profiles, {outputFolder, dir}, g.settings, g.choices);
    for (int i = 0; i < g.profiles.count(); ++i) {
        if (!shortName.empty() &&
            g.profiles.records[static_cast<std::size_t>(i)].profile_shortname == shortName) {
            g.settings.OutputFormat = i;
        }
    }
    return true;
}
