#pragma once

#include <ostream>
#include <string>
#include <vector>

// The application object: runs the start-up sequence with real dialogs and the main window.
class CConverterApp {
public:
    struct Options {
        std::string programFolder;    // ending in '/'
        bool closeWhenShown = false;  // close the main window as soon as it is on screen
        std::vector<std::string> powerOffCommand{};  // empty: the computer is never powered off
        std::vector<std::string> files{};  // added once the window is shown, as dropped files
    };

    explicit CConverterApp(Options options) : options_(std::move(options)) {}
    // The process's exit code.
    int Run();

private:
    Options options_;
};

// True when Qt can reach a screen, or was told to do without one (also by -platform in args).
bool HasDisplay(const std::vector<std::string>& args);
class QString;
class Prompter;
// Whether windows of that Qt platform reach a screen someone looks at.
bool ShowsWindows(const QString& platformName);
// Why start-up ended with that code: on standard output always, and for a failure also in a box
// when the platform ShowsWindows, since a user who started the program from a menu looks at no
// output.
void ReportStartupFailure(const std::string& failure, int code, const QString& platformName,
                          const std::string& appTitle, Prompter& prompter, std::ostream& out);
