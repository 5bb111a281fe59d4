#pragma once

#include <functional>
#include <ostream>
#include <string>
#include <vector>

#include "AppGlobals.h"
#include "Prompter.h"

inline constexpr const char* kAlreadyLaunchedText = "The program had already launched! ";
// How long a second start waits for the running window to take its files.
inline constexpr int kHandOverTimeoutMs = 2000;

struct StartupEnvironment {
    std::string programFolder;  // ending in '/'
    Prompter* prompter = nullptr;
    std::function<void(AppGlobals&)> runMainWindow;
    // Absolute paths and URLs; a second start hands them to the running window instead of
    // refusing.
    std::vector<std::string> files{};
    // False for a run that keeps out of the window's way (the batch mode, with a block and port
    // of its own): it neither takes nor is refused by the single-instance lock.
    bool singleInstance = true;
};

// The start-up sequence: names from app.ini, the single-instance refusal (or the hand-over of
// the files to the running window), the decoder filter libraries, the profiles, the settings,
// then the main window until it closes. Returns the
// process's exit code: 1 when the profile database cannot be read (its message goes to out).
int RunStartup(const StartupEnvironment& env, AppGlobals& globals, std::ostream& out);
