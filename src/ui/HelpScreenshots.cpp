/*
 * Loads the profile database, fills a private set of globals with sample data, then builds the
 * main window and the dialogs one after another and saves a PNG of each. The windows share those
 * globals, so the steps depend on their order: the profiles come first, then the settings that are
 * matched to them, then the widgets. Each widget lives in its own block and is gone before the
 * next is built. A database that cannot be read ends the run at once, while a picture that cannot
 * be saved only makes the final result false.
 */
#include "HelpScreenshots.h"

#include <unistd.h>

#include <QApplication>
#include <QDir>
#include <QPixmap>
#include <QTableView>
#include <functional>

#include "CAdvancedDlg.h"
#include "CConverterDlg.h"
#include "COutputFormatPanel.h"
#include "CSettingsDlg.h"
#include "CShowHideFormatsDlg.h"
#include "CShutdownDlg.h"
#include "CSubtitleDlg.h"
#include "CVideoEditorDlg.h"
#include "QtPrompter.h"
#include "SourceRowsModel.h"
#include "app/AppGlobals.h"
#include "profiles/ProfileDatabase.h"
#include "profiles/SettingsStore.h"

namespace {

// A countdown that stands still at its first second.
class StillTimer : public RepeatingTimer {
public:
    // The callback is dropped and never called, so nothing counts down while the picture is taken.
    void Start(int, std::function<void()>) override {}
    void Stop() override {}
};

// The given seconds serve as both duration and end time, so 754 gives a clip that ends at 12:34.
SourceItem Sample(const std::string& path, int width, int height, int seconds) {
    SourceItem item;
    item.path = path;
    item.width = width;
    item.height = height;
    item.duration = static_cast<uint32_t>(seconds);
    item.endTime = seconds;
    item.frameRate = 25;
    return item;
}

int IndexOf(const ProfileTable& profiles, const std::string& shortname) {
    for (int i = 0; i < profiles.count(); ++i) {
        if (profiles.at(i)->profile_shortname == shortname) {
            return i;
        }
    }
    // An unknown name yields the first profile rather than an error, so a misspelt or removed
    // shortname shows up only as a picture with the wrong format.
    return 0;
}

}  // namespace

bool HelpScreenshots::Render(const std::string& programFolder, const std::string& imageFolder,
                             std::string* error) {
    AppGlobals globals;
    // The process id in the name keeps two runs at the same time from sharing a scratch file.
    const std::string scratch =
        QDir::tempPath().toStdString() + "/help-profiles-" + std::to_string(::getpid()) + ".bin";
    if (!LoadProfiles(programFolder + "dsp_data.dll", scratch, globals.profiles, error)) {
        return false;
    }
    const std::string videos = "/home/you/Videos/";
    LoadSettings(programFolder + "no-settings-for-pictures", globals.profiles, {videos, videos},
                 globals.settings, globals.choices);
    // A name of its own: a running converter's lock and ports are left alone.
    globals.appName = globals.blockName = "help_screenshots_" + std::to_string(::getpid());
    globals.appTitle = "Video Converter";
    QDir().mkpath(QString::fromStdString(imageFolder));
    bool saved = true;
    // Shows the widget and lets its pending events run before grabbing, so that layout and first
    // painting are done. A failure does not stop the run; error then holds the message of the last
    // picture that failed.
    auto save = [&](QWidget* w, const char* name) {
        w->show();
        QApplication::processEvents();
        const QString path = QString::fromStdString(imageFolder) + "/" + name;
        if (!w->grab().save(path, "PNG")) {
            saved = false;
            *error = "cannot save " + path.toStdString();
        }
    };
    QtPrompter prompter;
    // Builds a fresh main window for the given profile. The output format is set before the
    // construction, so the window starts out with it, and the totals are updated after the rows
    // were added to the model directly.
    auto window = [&](const std::string& profile) {
        globals.settings.OutputFormat = IndexOf(globals.profiles, profile);
        auto dlg = std::make_unique<CConverterDlg>(globals, programFolder);
        dlg->rows()->Append(Sample(videos + "Holiday at the sea.avi", 640, 480, 754));
        dlg->rows()->Append(Sample(videos + "Birthday party.mpg", 720, 576, 1810));
        dlg->rows()->Append(Sample(videos + "Phone clip B2.MP4", 1280, 720, 95));
        dlg->sourceList()->selectRow(1);
        dlg->UpdateTotals();
        return dlg;
    };
    {
        auto dlg = window("generic-mp4h264");
        save(dlg.get(), "MainWindow.png");
        save(dlg->panel(), "OutputPanel.png");
    }
    {
        auto dlg = window("disc-dvdimg");
        // The end time is written straight into the item, from 1810 to 5400 seconds (1:30:00),
        // which the model cannot notice. ItemChanged tells the views, and UpdateTotals then works
        // with the new length.
        dlg->rows()->item(1)->endTime = 5400;
        dlg->rows()->ItemChanged(1);
        dlg->UpdateTotals();
        save(dlg.get(), "DiscGauge.png");
    }
    // The same index serves the profiles and the choices, which run parallel to each other.
    const int mp4 = IndexOf(globals.profiles, "generic-mp4h264");
    {
        CAdvancedDlg d(nullptr, *globals.profiles.at(mp4),
                       globals.choices[static_cast<std::size_t>(mp4)], globals.settings);
        save(&d, "Advanced.png");
    }
    {
        CShowHideFormatsDlg d(nullptr, globals.profiles, globals.choices, mp4, prompter,
                              globals.appTitle);
        save(&d, "ShowHideFormats.png");
    }
    {
        CVideoEditorDlg d(nullptr, prompter, globals.appTitle, 754, 62, 512,
                          videos + "Holiday at the sea.avi");
        save(&d, "VideoEditor.png");
    }
    {
        CSubtitleDlg d(nullptr, prompter, globals.appTitle, programFolder + "fonts");
        d.videoFile_ = videos + "Holiday at the sea.avi";
        save(&d, "Subtitle.png");
    }
    {
        int autoShutdown = 0;
        CSettingsDlg d(nullptr, globals.settings, autoShutdown);
        save(&d, "Settings.png");
    }
    {
        // Declared before the dialog, so that it is destroyed after it.
        StillTimer timer;
        CShutdownDlg d(nullptr, timer, [] {});
        save(&d, "Shutdown.png");
    }
    // Reached after failed pictures too, so they leave no scratch file behind.
    QFile::remove(QString::fromStdString(scratch));
    return saved;
}
