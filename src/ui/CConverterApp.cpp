#include "CConverterApp.h"

#include <QGuiApplication>
#include <QSocketNotifier>
#include <QTimer>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <iostream>
#include <memory>
#include <sstream>

#include "CConverterDlg.h"
#include "DesktopNotifier.h"
#include "LocalPaths.h"
#include "QtPrompter.h"
#include "app/IdentityEdition.h"
#include "app/Startup.h"
#include "platform/EndSignals.h"
#include "platform/PowerOff.h"

bool HasDisplay(const std::vector<std::string>& args) {
    auto set = [](const char* name) {
        const char* v = std::getenv(name);
        return v != nullptr && v[0] != '\0';
    };
    // Qt reads its own options with one dash or two; an option without its value is no choice.
    for (std::size_t i = 0; i + 1 < args.size(); ++i) {
        if (args[i] == "--") {
            break;
        }
        if ((args[i] == "-platform" || args[i] == "--platform") && !args[i + 1].empty()) {
            return true;
        }
    }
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
        // SIGTERM and SIGHUP end the window as Exit does, so nothing is left behind.
        EndSignals endSignals;
        std::unique_ptr<QSocketNotifier> ending;
        if (endSignals.fd() >= 0) {
            ending = std::make_unique<QSocketNotifier>(endSignals.fd(), QSocketNotifier::Read);
            QObject::connect(ending.get(), &QSocketNotifier::activated, &dlg, [&endSignals, &dlg] {
                if (endSignals.Take() != 0) {
                    dlg.EndOnSignal();
                }
            });
        }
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
    std::ostringstream failure;
    const int code = RunStartup(env, AppGlobals::Get(), failure);
    ReportStartupFailure(failure.str(), code, QGuiApplication::platformName(),
                         AppGlobals::Get().appTitle, prompter, std::cout);
    return code;
}

void ReportStartupFailure(const std::string& failure, int code, const QString& platformName,
                          const std::string& appTitle, Prompter& prompter, std::ostream& out) {
    out << failure << std::flush;
    if (code != 0 && !failure.empty() && ShowsWindows(platformName)) {
        prompter.Show(failure, appTitle.empty() ? "converter" : appTitle, Prompter::Buttons::Ok,
                      Prompter::Icon::Error);
    }
}

bool ShowsWindows(const QString& platformName) {
    return platformName != "offscreen" && platformName != "minimal";
}
