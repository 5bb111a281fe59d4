/*
 * Drives the two advanced settings dialogs with real mouse and key events and checks what they
 * leave in the caller's ProfileChoice and AppSettings. Each test builds a small profile, opens a
 * dialog on it, picks entries with Choose and closes it with Press or Escape. The dialogs work on
 * references: OK writes the selected indexes back, while Cancel leaves both objects as they were.
 * The last test lets RunAdvancedDialog choose the dialog itself and operates it from a timer.
 */
#include <QAbstractItemView>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QLabel>
#include <QPushButton>
#include <QTimer>
#include <QtTest>

#include "profiles/AppSettings.h"
#include "profiles/ProfileDatabase.h"
#include "ui/CAdvancedDiscDlg.h"
#include "ui/CAdvancedDlg.h"

namespace {

// The size, frame rate and TV type lists run in parallel: entry 0 of each belongs to NTSC and
// entry 1 to PAL. The disc dialog test relies on this order. The short name is what makes the
// dialogs behave differently.
ProfileRecord Profile(const std::string& shortname) {
    ProfileRecord r;
    r.name = "Profile " + shortname;
    r.profile_shortname = shortname;
    ParseTextList("{xvid,h264,mpeg4}", r.video_codec);
    ParseTextList("{mp3,aac}", r.audio_codec);
    ParseTextList("{44100 Hz,48000 Hz}", r.audio_sample);
    ParseTextList("{720x480,720x576}", r.video_size);
    ParseTextList("{29.97,25}", r.video_frame);
    ParseTextList("{NTSC,PAL}", r.video_tvtype);
    return r;
}

QStringList Entries(const QComboBox* c) {
    QStringList out;
    for (int i = 0; i < c->count(); ++i) {
        out << c->itemText(i);
    }
    return out;
}

// Picks an entry the way a user does: opens the list and clicks the row.
void Choose(QComboBox* combo, int row) {
    // A failed check in this helper returns from the helper only. The calling test goes on, though
    // it is already marked as failed.
    QVERIFY(combo->isEnabled());
    combo->setFocus();
    combo->showPopup();
    QAbstractItemView* view = combo->view();
    // The popup may appear only after some events are handled, so this waits for it; before that
    // the row's rectangle could not be relied on.
    QTRY_VERIFY(view->isVisible());
    // The rectangle is in viewport coordinates, which is why the click goes to the viewport and
    // not to the view.
    const QRect rect = view->visualRect(view->model()->index(row, 0));
    QTest::mouseClick(view->viewport(), Qt::LeftButton, {}, rect.center());
    // Waits for the list to close, because an open popup would catch the next click meant for the
    // dialog.
    QTRY_VERIFY(!view->isVisible());
    QCOMPARE(combo->currentIndex(), row);
}

void Press(QDialog& dlg, QDialogButtonBox::StandardButton which) {
    // Looks the button up by its role, so the test does not depend on its caption.
    QPushButton* b = dlg.findChild<QDialogButtonBox*>()->button(which);
    QVERIFY(b != nullptr);
    QTest::mouseClick(b, Qt::LeftButton);
}

}  // namespace

class AdvancedSettingsDlgTest : public QObject {
    Q_OBJECT

private slots:
    void theGeneralDialogShowsTheProfilesListsAndStoresOnOk() {
        const ProfileRecord p = Profile("generic-avi");
        ProfileChoice choice;
        choice.video_codec = 1;
        choice.audio_sample = 1;
        AppSettings settings;
        settings.Volume = 3;
        CAdvancedDlg dlg(nullptr, p, choice, settings);
        dlg.show();
        QCOMPARE(dlg.windowTitle(), QString("Advanced Settings"));
        QCOMPARE(Entries(dlg.outputFormatCombo()), QStringList{"Profile generic-avi"});
        // The format list has only the profile's own name and is there to be read, not changed.
        QVERIFY(!dlg.outputFormatCombo()->isEnabled());
        QCOMPARE(Entries(dlg.videoCodecCombo()), (QStringList{"xvid", "h264", "mpeg4"}));
        QCOMPARE(dlg.videoCodecCombo()->currentIndex(), 1);
        QCOMPARE(dlg.sampleRateCombo()->currentIndex(), 1);
        // Seventeen entries make 0 to 16 the valid volume indexes; index 3 is the one shown as
        // 50%.
        QCOMPARE(dlg.volumeCombo()->count(), 17);
        QCOMPARE(dlg.volumeCombo()->currentText(), QString("50%"));

        Choose(dlg.videoCodecCombo(), 2);
        Choose(dlg.audioCodecCombo(), 1);
        Choose(dlg.sampleRateCombo(), 0);
        Choose(dlg.volumeCombo(), 16);
        Press(dlg, QDialogButtonBox::Ok);
        QCOMPARE(dlg.result(), int(QDialog::Accepted));
        QCOMPARE(choice.video_codec, 2);
        QCOMPARE(choice.audio_codec, 1);
        QCOMPARE(choice.audio_sample, 0);
        QCOMPARE(settings.Volume, 16);
        // This dialog has no part in the chapter setting, so the default of 2 must come through OK
        // unchanged.
        QCOMPARE(settings.DVDChapter, 2);
    }

    void aKeepFormatProfileKeepsItsVolume() {
        const ProfileRecord p = Profile("generic-original");
        ProfileChoice choice;
        AppSettings settings;
        // The stored 14 differs from what the disabled list shows. OK must not write the displayed
        // "Original" over it, while the audio codec picked below is stored as usual.
        settings.Volume = 14;
        CAdvancedDlg dlg(nullptr, p, choice, settings);
        dlg.show();
        QCOMPARE(dlg.volumeCombo()->currentText(), QString("Original"));
        QVERIFY(!dlg.volumeCombo()->isEnabled());
        Choose(dlg.audioCodecCombo(), 1);
        Press(dlg, QDialogButtonBox::Ok);
        QCOMPARE(settings.Volume, 14);
        QCOMPARE(choice.audio_codec, 1);
    }

    void theDiscDialogShowsTheTvTypesSizeAndRate() {
        const ProfileRecord p = Profile("disc-vcdimg");
        for (int tvType : {0, 1}) {
            ProfileChoice choice;
            choice.video_tvtype = tvType;
            AppSettings settings;
            CAdvancedDiscDlg dlg(nullptr, p, choice, settings);
            dlg.show();
            // The list is cut down to the one entry that matches the TV type, so the selected
            // index is 0 for PAL too, although 720x576 is entry 1 in the profile.
            QCOMPARE(Entries(dlg.sizeCombo()), QStringList{tvType == 0 ? "720x480" : "720x576"});
            QCOMPARE(Entries(dlg.frameRateCombo()), QStringList{tvType == 0 ? "29.97" : "25"});
            QCOMPARE(dlg.sizeCombo()->currentIndex(), 0);
            QCOMPARE(dlg.volumeCombo()->currentText(), QString("Original"));
            QVERIFY(dlg.volumeCombo()->isEnabled());
        }
    }

    void theChapterListOnlyForADvdImageProfile() {
        struct Case {
            const char* shortname;
            bool chapter;
        };
        for (const Case& c : {Case{"disc-dvdimg", true}, Case{"disc-dvd", false},
                              Case{"disc-vcdimg", false}, Case{"disc-svcdimg", false}}) {
            ProfileChoice choice;
            AppSettings settings;
            settings.DVDChapter = 1;
            CAdvancedDiscDlg dlg(nullptr, Profile(c.shortname), choice, settings);
            dlg.show();
            QCOMPARE(dlg.chapterLabel()->isVisible(), c.chapter);
            QCOMPARE(dlg.chapterCombo()->isVisible(), c.chapter);
            QCOMPARE(dlg.chapterLabel()->text(), QString("DVD Chapter:"));
            if (c.chapter) {
                QCOMPARE(Entries(dlg.chapterCombo()),
                         (QStringList{"No Split Chapter", "10minutes/chapter", "15minutes/chapter",
                                      "20minutes/chapter", "30minutes/chapter"}));
                QCOMPARE(dlg.chapterCombo()->currentIndex(), 1);
                Choose(dlg.chapterCombo(), 4);
            }
            // Changing the volume in every case shows that OK did store, so a chapter left at 1
            // means it was kept and not that nothing was saved.
            Choose(dlg.volumeCombo(), 0);
            Press(dlg, QDialogButtonBox::Ok);
            QCOMPARE(settings.DVDChapter, c.chapter ? 4 : 1);
            QCOMPARE(settings.Volume, 0);
        }
    }

    void cancelChangesNothing() {
        const ProfileRecord p = Profile("disc-dvdimg");
        ProfileChoice choice;
        choice.video_codec = 1;
        AppSettings settings;
        // Taken before the dialog gets its reference, so it holds the values to compare with after
        // Cancel.
        const ProfileChoice choiceBefore = choice;
        CAdvancedDiscDlg dlg(nullptr, p, choice, settings);
        dlg.show();
        Choose(dlg.videoCodecCombo(), 2);
        Choose(dlg.audioCodecCombo(), 1);
        Choose(dlg.sampleRateCombo(), 1);
        Choose(dlg.volumeCombo(), 12);
        Choose(dlg.chapterCombo(), 4);
        Press(dlg, QDialogButtonBox::Cancel);
        QCOMPARE(dlg.result(), int(QDialog::Rejected));
        QCOMPARE(choice.video_codec, choiceBefore.video_codec);
        QCOMPARE(choice.audio_codec, choiceBefore.audio_codec);
        QCOMPARE(choice.audio_sample, choiceBefore.audio_sample);
        // Volume 8 and chapter 2 are the defaults of AppSettings, as this test sets neither.
        QCOMPARE(settings.Volume, 8);
        QCOMPARE(settings.DVDChapter, 2);
        // Escape is Cancel as well.
        CAdvancedDlg general(nullptr, Profile("generic-avi"), choice, settings);
        general.show();
        Choose(general.volumeCombo(), 0);
        QTest::keyClick(&general, Qt::Key_Escape);
        QCOMPARE(general.result(), int(QDialog::Rejected));
        QCOMPARE(settings.Volume, 8);
    }

    void handEditedValuesShowNoSelectionAndOkKeepsThem() {
        const ProfileRecord p = Profile("disc-dvdimg");
        ProfileChoice choice;
        // Valid indexes are 0 to 2, so 3 is just past the end and -1 below is before the start.
        // Volume 17 and chapter 9 further down are out of range as well.
        choice.video_codec = 3;  // the list has three entries
        choice.audio_codec = -1;
        AppSettings settings;
        settings.Volume = 17;
        settings.DVDChapter = 9;
        CAdvancedDiscDlg dlg(nullptr, p, choice, settings);
        dlg.show();
        QCOMPARE(dlg.videoCodecCombo()->currentIndex(), -1);
        QCOMPARE(dlg.audioCodecCombo()->currentIndex(), -1);
        QCOMPARE(dlg.volumeCombo()->currentIndex(), -1);
        QCOMPARE(dlg.chapterCombo()->currentIndex(), -1);
        // One real change among the invalid values shows that OK stores the lists with a selection
        // and skips those without one.
        Choose(dlg.sampleRateCombo(), 1);
        Press(dlg, QDialogButtonBox::Ok);
        QCOMPARE(choice.video_codec, 3);
        QCOMPARE(choice.audio_codec, -1);
        QCOMPARE(choice.audio_sample, 1);
        QCOMPARE(settings.Volume, 17);
        QCOMPARE(settings.DVDChapter, 9);
    }

    void theAdvancedButtonPicksTheDialogByProfile() {
        for (const char* shortname : {"generic-avi", "disc-vcd", "disc-dvdimg"}) {
            const ProfileRecord p = Profile(shortname);
            ProfileChoice choice;
            AppSettings settings;
            bool disc = false;
            // Queued before the call below, which blocks in its own event loop until the dialog
            // closes. The timer fires inside that loop and finds the dialog as the active modal
            // widget.
            QTimer::singleShot(0, [&] {
                // The disc dialog derives from CAdvancedDlg, so this cast accepts both kinds and
                // the next one tells them apart.
                auto* dlg = qobject_cast<CAdvancedDlg*>(QApplication::activeModalWidget());
                QVERIFY(dlg != nullptr);
                disc = qobject_cast<CAdvancedDiscDlg*>(dlg) != nullptr;
                Choose(dlg->volumeCombo(), 10);
                Press(*dlg, QDialogButtonBox::Ok);
            });
            RunAdvancedDialog(nullptr, p, choice, settings);
            // "disc-vcd" is no image profile, yet it gets the disc dialog too.
            QCOMPARE(disc, std::string(shortname) != "generic-avi");
            QCOMPARE(settings.Volume, 10);
        }
    }
};

QTEST_MAIN(AdvancedSettingsDlgTest)
#include "AdvancedSettingsDlgTest.moc"
