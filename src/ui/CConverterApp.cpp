#include "CConverterApp.h"

#include <QGuiApplication>
#include <QTimer>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <iostream>

#include "CConverterDlg.h"
#include "DesktopNotifier.h"
#include "LocalPaths.h"
#include "QtPrompter.h"
#include "app/IdentityEdition.h"
#include "app/Startup.h"
#include "platform/PowerOff.h"

bool HasDisplay() {
    auto set = [](const char* name) {
        const char* v = std::getenv(name);
        return v != nullptr && v[0] != '\0';
    };
    return set("QT_QPA_PLATFORM") || set("DISPLAY") || set("WAYLAND_DISPLAY");
}

int CConverterApp::Run() {
    // Lets the desktop match the window to its entry and icon.
    QGuiApplication::setDesktopFileName(kDesktopEntryName);
    QtPrompter prompter;
    PowerOff powerOff(options_.powerOffCommand);
    StartupEnvironment env;
    env.programFolder = options_.programFolder;
    env.prompter = &prompter;
    // Resolved here: the running window's current folder is not ours. Without one of our own
    // nothing is handed over.
    std::error_code ec;
    const std::filesystem::path folder = std::filesystem::current_path(ec);
    if (!ec) {
        env.files = AbsoluteArguments(options_.files, folder.string());
    }
    const Edition edition = ReadIdentityEdition();
    env.runMainWindow = [this, &prompter, &powerOff, &edition](AppGlobals& globals) {
        CConverterDlg dlg(globals, edition, options_.programFolder);
        dlg.SetShutDownComputer([&powerOff] { powerOff.ShutDownComputer(); });
        prompter.SetOwner(&dlg);
        dlg.show();
        if (!options_.files.empty()) {
            QTimer::singleShot(0, &dlg, [this, &dlg] { dlg.AddFileArguments(options_.files); });
        }
        if (options_.closeWhenShown) {
            QTimer::singleShot(0, &dlg, [&dlg] {
                // Tells a waiting benchmark that the window is on screen.
                std::fputs("shown\n", stdout);
                std::fflush(stdout);
                dlg.close();
            });
        }
        dlg.exec();
        prompter.SetOwner(nullptr);
    };
    return RunStartup(env, AppGlobals::Get(), std::cout);
}
