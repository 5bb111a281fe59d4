#pragma once

#include <QString>
#include <string>

class QWidget;

// The manual's pages in the program folder's Help/, and which page tells of which window.
class HelpPages {
public:
    explicit HelpPages(std::string programFolder) : programFolder_(std::move(programFolder)) {}

    // The address of the overview.
    QString Overview() const { return Page("Overview/Overview.htm"); }
    // The page of that window or dialog; the overview for the main window and any other.
    QString PageFor(const QWidget* window) const;

private:
    QString Page(const char* relative) const;
    std::string programFolder_;
};
