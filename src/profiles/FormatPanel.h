#pragma once

#include <string>

#include "AppSettings.h"
#include "ProfileTable.h"

// Position k of the Output Format list is the k-th visible profile.
int ComboPosToProfile(const ProfileChoices& choices, int profileCount, int position);

// The list position showing the profile: its index minus the hidden ones up to it, so a hidden
// selection shows the visible profile before it; when there is none, the first position.
int ProfileToComboPos(const ProfileChoices& choices, int profileCount, int outputFormat);

int VisibleProfileCount(const ProfileChoices& choices, int profileCount);

// The last entry of the list with 7 or more profiles; empty when there is none.
std::string ToggleEntryText(const ProfileChoices& choices, int profileCount);

// A stored list position that names an entry, or the first entry when it does not (the database
// may have changed between runs).
int UsableListIndex(int index, int listLength);

// The disc label rules: 0 may be used; 1 empty; 2 holds a forbidden character; 3 holds a line
// break, tab or other control character (the label names a folder, stands in the settings file
// and in the disc description).
int CheckDiscLabel(const std::string& label);
inline constexpr const char* kDiscLabelEmpty = "The Disc Label can't be enmpty.    ";
inline constexpr const char* kDiscLabelCharacters =
    "The following special characters are NOT allowed in Disc Label:\n\" * / : < > ? \\ | ' & ; #";
inline constexpr const char* kDiscLabelControl =
    "Line breaks, tabs and other control characters are NOT allowed in Disc Label.";
