#include <QApplication>
#include <exception>
#include <iostream>
#include <set>
#include <string>
#include <vector>

#include "CConverterApp.h"
#include "app/AppNames.h"
#include "app/Shutdown.h"
#include "cli/BatchMode.h"
#include "cli/BatchOptions.h"
#include "platform/PathUtils.h"

namespace {

// Qt's standard options, with one dash or two. Qt takes them itself; some (-display, -geometry)
// only its X11 platform does, so the rest must not become "unknown option" on another one.
std::vector<std::string> WithoutQtOptions(const std::vector<std::string>& args) {
    static const std::set<std::string> withValue = {"platform",        "platformpluginpath",
                                                    "platformtheme",   "plugin",
                                                    "qwindowgeometry", "qwindowicon",
                                                    "qwindowtitle",    "qwindowscreen",
                                                    "style",           "stylesheet",
                                                    "session",         "display",
                                                    "geometry",        "name",
                                                    "title",           "visual",
                                                    "ncols",           "cmap",
                                                    "qmljsdebugger"};
    static const std::set<std::string> flags = {"reverse", "widgetcount", "nograb",
                                                "dograb",  "sync",        "testability"};
    std::vector<std::string> rest;
    for (std::size_t i = 0; i < args.size(); ++i) {
        const std::string& a = args[i];
        if (a == "--") {
            rest.insert(rest.end(), args.begin() + static_cast<std::ptrdiff_t>(i), args.end());
            break;
        }
        std::string name = a.rfind("--", 0) == 0  ? a.substr(2)
                           : a.rfind('-', 0) == 0 ? a.substr(1)
                                                  : "";
        const std::size_t equals = name.find('=');
        if (equals != std::string::npos && withValue.count(name.substr(0, equals)) != 0) {
            continue;
        }
        if (withValue.count(name) != 0 && i + 1 < args.size()) {
            ++i;
            continue;
        }
        if (flags.count(name) == 0) {
            rest.push_back(a);
        }
    }
    return rest;
}

int RunWindow(int argc, char** argv, const std::vector<std::string>& args) {
    if (!HasDisplay(args)) {
        std::cerr << "converter: no display found (DISPLAY and WAYLAND_DISPLAY are not set).\n"
                     "Start it in a desktop session, or set QT_QPA_PLATFORM=offscreen to run "
                     "without a screen.\n";
        return 3;
    }
    // Qt takes its own options (-platform, -style, -qwindowgeometry ...) out of argv first.
    QApplication qapp(argc, argv);
    const std::vector<std::string> rest = WithoutQtOptions({argv + 1, argv + argc});
    const BatchParse parsed = ParseCommandLine(rest);
    if (!parsed.ok || parsed.options.mode != BatchOptions::Mode::Window) {
        return RunConsoleCommand(rest, GetAppFolder(), "converter", std::cout, std::cerr);
    }
    // The desktop matches the window to its entry, video-converter.desktop.
    QGuiApplication::setDesktopFileName("video-converter");
    CConverterApp::Options options;
    options.programFolder = GetAppFolder();
    options.powerOffCommand = ReadPowerOffCommand(AppIniPath(options.programFolder));
    options.closeWhenShown = parsed.options.closeWhenShown;
    options.files = parsed.options.files;
    return CConverterApp(options).Run();
}

}  // namespace

int main(int argc, char** argv) {
    try {
        const std::vector<std::string> args(argv + 1, argv + argc);
        // Qt's options belong to the window: a run without it reads every argument itself.
        const std::vector<std::string> own = IsConsoleCommand(args) ? args : WithoutQtOptions(args);
        const BatchParse parsed = ParseCommandLine(own);
        if (parsed.ok && parsed.options.mode == BatchOptions::Mode::Window) {
            return RunWindow(argc, argv, args);
        }
        // Help, version, usage errors and the runs without the window need no display.
        return RunConsoleCommand(own, GetAppFolder(), "converter", std::cout, std::cerr);
    } catch (const std::exception& e) {
        std::cerr << "converter: " << e.what() << "\n";
        return 1;
    }
}
