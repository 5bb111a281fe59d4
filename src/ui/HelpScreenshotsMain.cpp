/*
 * Passes the two folders to the renderer and turns the outcome into an exit code: 2 for a wrong
 * argument count, 1 for a failed rendering, 0 for success.
 */
#include <QApplication>
#include <iostream>

#include "HelpScreenshots.h"

// help_screenshots <program folder/> <image folder>: the manual's pictures, drawn offscreen.
int main(int argc, char** argv) {
    if (argc != 3) {
        std::cerr << "usage: help_screenshots <program folder/> <image folder>\n";
        return 2;
    }
    // Has to come before the QApplication, whose constructor chooses the platform plugin.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    std::string error;
    if (!HelpScreenshots::Render(argv[1], argv[2], &error)) {
        std::cerr << "help_screenshots: " << error << "\n";
        return 1;
    }
    return 0;
}
