#include <QApplication>
#include <exception>
#include <iostream>

#include "CConverterApp.h"
#include "app/AppNames.h"
#include "app/Shutdown.h"
#include "cli/BatchMode.h"
#include "cli/BatchOptions.h"
#include "platform/PathUtils.h"

namespace {

int RunWindow(int argc, char** argv, const BatchOptions& parsed) {
    if (!HasDisplay()) {
        std::cerr << "converter: no display found (DISPLAY and WAYLAND_DISPLAY are not set).\n"
                     "Start it in a desktop session, or set QT_QPA_PLATFORM=offscreen to run "
                     "without a screen.\n";
        return 3;
    }
    QApplication qapp(argc, argv);
    // The desktop matches the window to its entry, video-converter.desktop.
    QGuiApplication::setDesktopFileName("video-converter");
    CConverterApp::Options options;
    options.programFolder = GetAppFolder();
    options.powerOffCommand = ReadPowerOffCommand(AppIniPath(options.programFolder));
    options.closeWhenShown = parsed.closeWhenShown;
    options.files = parsed.files;
    return CConverterApp(options).Run();
}

}  // namespace

int main(int argc, char** argv) {
    try {
        const std::vector<std::string> args(argv + 1, argv + argc);
        const BatchParse parsed = ParseCommandLine(args);
        if (parsed.ok && parsed.options.mode == BatchOptions::Mode::Window) {
            return RunWindow(argc, argv, parsed.options);
        }
        // Help, version, usage errors and the runs without the window need no display.
        return RunConsoleCommand(args, GetAppFolder(), "converter", std::cout, std::cerr);
    } catch (const std::exception& e) {
        std::cerr << "converter: " << e.what() << "\n";
        return 1;
    }
}
