#pragma once

#include <string>

#include "BatchOptions.h"
#include "profiles/AppSettings.h"
#include "profiles/ProfileTable.h"

// ASCII letters compared without case, as the options' entries are.
bool SameTextNoCase(const std::string& a, const std::string& b);

// The profile with this short name or full name (compared without case); -1 when none.
int FindProfile(const ProfileTable& profiles, const std::string& name);

// The device group the profile's list shows it under ("Generic", "VCD SVCD DVD", ...).
std::string ProfileGroupOf(const std::string& shortname);

// One line per profile in table order: short name, full name and device group, split by tabs.
std::string ProfileListText(const ProfileTable& profiles);

// Makes the options the selected profile's choices, as the panel and the Advanced dialogs would
// leave them after the same selections. Only memory changes. False with the reason in *error
// when an option names no profile, no entry of its list or does not apply to the profile.
bool ApplyBatchChoices(const BatchOptions& options, const ProfileTable& profiles,
                       AppSettings& settings, ProfileChoices& choices, std::string* error);

// The panel's reading of a stored choice: every list it shows ends on an entry (the first when
// the stored position names none), and a disc profile's single size is position 0.
void SettleAsPanel(const ProfileRecord& profile, ProfileChoice& choice);
