#pragma once

#include <string>
#include <string_view>

struct AppNames {
    std::string appName;
    std::string appTitle;
    std::string blockName;
};

inline constexpr std::string_view kDefaultAppName = "ErrorApp";

// AppName of section "main" of app.ini ("ErrorApp" when the file, section or key is missing),
// cut to 255 characters.
AppNames ReadAppNames(const std::string& appIniPath);
// The engine block's name: blanks turned into '_', and '_', '%', quotes, backslashes, control
// and non-ASCII bytes and a leading '-' written as %XX. Different application names always give
// different block names, and each is one bare word on a command line.
std::string MakeBlockName(std::string_view appName);

// The app.ini the program reads: the one the package's marker names (in /etc, an admin's edit
// kept by the package) when it exists, else the one in the program folder (ending in '/').
std::string AppIniPath(const std::string& programFolder);

// 1 when the identity's application name is the joiner edition's, else 0.
int JoinerEditionOf(std::string_view identityAppName);
