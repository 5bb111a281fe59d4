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

// Rewrites every key in the file's order, keeping every line it does not own. False when the
// file could not be read or written; the values then stay only in memory.
bool SaveSettings(const std::string& path, const AppSettings& settings,
                  const ProfileTable& profiles, const ProfileChoices& choices);

bool WriteIntSetting(const std::string& path, std::string_view section, std::string_view key,
                     int value);
