#pragma once

#include <string>
#include <string_view>

#include "AppSettings.h"
#include "ProfileTable.h"

// The settings file's name, beside the program or in the user's configuration folder
// (SettingsLocation decides which).
inline constexpr std::string_view kSettingsFileName = "ruroroze.dll";

// Fills the settings and one choice per profile (found by section name); a missing file, section
// or key gives the defaults. Never creates the file.
void LoadSettings(const std::string& path, const ProfileTable& profiles,
                  const SettingsDefaults& defaults, AppSettings& settings, ProfileChoices& choices);

// Stored positions that name nothing (a hand-edited file, another database): the selected
// profile and each list position of a profile's list fall back to the first entry, as the lists
// show them. Positions into lists a profile does not have stay as read.
void SettleStoredChoices(const ProfileTable& profiles, AppSettings& settings,
                         ProfileChoices& choices);
// Rewrites every key in the file's order, keeping every line it does not own. False when the
// file could not be read or written; the values then stay only in memory.
bool SaveSettings(const std::string& path, const AppSettings& settings,
                  const ProfileTable& profiles, const ProfileChoices& choices);

// Said when the settings could not be saved as the program ends.
inline std::string SettingsNotSavedText(const std::string& path) {
    return "The settings could not be saved to " + path +
           ".\nThe file keeps the settings it had before.";
}
bool WriteIntSetting(const std::string& path, std::string_view section, std::string_view key,
                     int value);
