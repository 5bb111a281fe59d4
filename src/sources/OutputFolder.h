#pragma once

#include <string>

#include "app/Prompter.h"

// A folder segment the chooser accepts: not empty, no blank, tab or dot at either end, none of
// the characters " * / : < > ? \ |.
bool IsValidFolderName(const std::string& segment);

// 0 good; 1 invalid (not absolute, a bad segment, a trailing '/'); 2 a level cannot be created.
// With checkOnly nothing is created.
int CheckFolderPath(const std::string& path, bool checkOnly);

// Checks a chosen folder and offers to create it: 0 accept, -1 creation declined, 1 invalid,
// 2 cannot be created (the message for 1 and 2 is shown).
int ValidateFolder(const std::string& path, Prompter& prompter, const std::string& title);
