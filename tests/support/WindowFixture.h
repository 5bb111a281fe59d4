#pragma once

#include <QStringList>
#include <memory>
#include <string>
#include <vector>

#include "app/AppGlobals.h"
#include "support/FakePrompter.h"
#include "ui/CConverterDlg.h"

// The main window on the shipped profile database, its message boxes answered by a script.
class WindowFixture {
public:
    // The database, the default settings (both folders `folder`) and the names, the block's made
    // unique; false when the database cannot be read. scratch is a file name the readable copy
    // may take.
    bool Load(const std::string& appName, const std::string& scratch, const std::string& folder);
    // A fresh window on the program folder with that profile and output folder; false when the
    // profile is not in the database.
    bool Open(const std::string& programFolder, const std::string& outputFolder,
              const std::string& profile = "generic-mp4h264");
    QStringList Statuses() const;
    std::vector<std::string> Texts() const;

    AppGlobals globals;
    FakePrompter prompter;
    std::unique_ptr<CConverterDlg> dlg;
};

// Every name in the folder, hidden ones included, sorted.
std::vector<std::string> FolderEntries(const std::string& folder);
