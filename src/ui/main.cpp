#include <QApplication>
#include <cstring>
#include <iostream>

#include "CConverterApp.h"
#include "app/Shutdown.h"
#include "cli/BatchMode.h"
#include "cli/BatchOptions.h"
#include "platform/PathUtils.h"

int main(int argc, char** argv) {
    // Without the window: no display and no QApplication needed.
    if (const std::vector<std::string> args(argv + 1, argv + argc); IsConsoleCommand(args)) {
        return RunConsoleCommand(args, GetAppFolder(), "converter", std::cout, std::cerr);
    }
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
    options.powerOffCommand = ReadPowerOffCommand(options.programFolder + "app.ini");
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--close-when-shown") == 0) {
            options.closeWhenShown = true;
        } else if (argv[i][0] != '-') {
            options.files.emplace_back(argv[i]);
        }
    }
    return CConverterApp(options).Run();
}
