/*
 * Builds file URLs for the manual's pages and chooses a page by the window's class, falling back
 * to the overview page.
 */
#include "HelpPages.h"

#include <QUrl>
#include <QWidget>
#include <cstring>

QString HelpPages::Page(const char* relative) const {
    // "Help/" is appended directly, so the program folder must end with a slash.
    return QUrl::fromLocalFile(QString::fromLocal8Bit(programFolder_) + "Help/" + relative)
        .toString();
}

QString HelpPages::PageFor(const QWidget* window) const {
    // Rows are tried from the top and inherits() accepts subclasses too, so a derived class with a
    // page of its own belongs above its base. A class renamed without its row here falls through
    // to the overview.
    static const struct {
        const char* className;
        const char* page;
    } pages[] = {
        {"CVideoEditorDlg", "Trimming/Trimming.htm"},
        {"CSubtitleDlg", "Subtitles/Subtitles.htm"},
        {"CPropertiesDlg", "Sources/Sources.htm#properties"},
        {"CVideoPropertiesDlg", "Sources/Sources.htm#properties"},
        {"CAdvancedDlg", "Advanced/Advanced.htm"},
        {"CAdvancedDiscDlg", "Advanced/Advanced.htm"},
        {"CCustomResolutionDlg", "Advanced/Advanced.htm"},
        {"CShowHideFormatsDlg", "OutputFormats/OutputFormats.htm"},
        {"CFolderBrowser", "OutputFormats/OutputFormats.htm"},
        {"CSettingsDlg", "Settings/Settings.htm"},
        {"CShutdownDlg", "Settings/Settings.htm"},
        {"CFailureLogDlg", "Troubleshooting/Troubleshooting.htm"},
    };
    if (window != nullptr) {
        for (const auto& p : pages) {
            if (window->inherits(p.className)) {
                return Page(p.page);
            }
        }
        // This dialog is recognised by its object name, which must stay the same where it is
        // created.
        if (window->objectName() == "AddFilesDialog") {
            return Page("Sources/Sources.htm");
        }
    }
    return Overview();
}
