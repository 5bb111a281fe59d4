#pragma once

#include <functional>
#include <ostream>
#include <string>

#include "AppGlobals.h"
#include "Prompter.h"

inline constexpr const char* kAlreadyLaunchedText = "The program had already launched! ";

struct StartupEnvironment {
    std::string programFolder;  // ending in '/'
    Prompter* prompter = nullptr;
    std::function<void(AppGlobals&)> runMainWindow;
};

// The start-up sequence: names from app.ini, the single-instance refusal, the decoder filter
// libraries, the profiles, the settings, then the main window until it closes. Returns the
// process's exit code: 1 when the profile database cannot be read (its message goes to out).
int RunStartup(const StartupEnvironment& env, AppGlobals& globals, std::ostream& out);
