#pragma once

#include <string>

// Pictures of the real window and dialogs for the manual, drawn from the widgets themselves so
// that they show the program as it is. Needs a QApplication (the offscreen platform serves).
class HelpScreenshots {
public:
    // The profile database is read from the program folder; the pictures go to imageFolder
    // (created when missing). False when the database cannot be read or a picture not saved.
    static bool Render(const std::string& programFolder, const std::string& imageFolder,
                       std::string* error);
};
