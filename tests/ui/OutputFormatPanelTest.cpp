/*
 * Operates the output format panel inside a real converter dialog and checks that the combos,
 * labels, gauge and stored choices agree. Open fills the globals with made-up profiles and builds
 * the dialog on them, so a test can change a choice there and call ShowSelectedProfile or
 * FillFormatCombo to bring it onto the panel. In the other direction, changes reach the choices
 * when the panel commits. Some combo entries open a modal dialog that blocks the call, so WhenOpen
 * has to be set up before the entry is chosen. Messages are collected by the fake prompter.
 */
#include <QApplication>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QTimer>
#include <QtTest>
#include <memory>

#include "app/AppGlobals.h"
#include "profiles/ProfileDatabase.h"
#include "profiles/SettingsStore.h"
#include "support/FakePrompter.h"
#include "support/TempDir.h"
#include "ui/CConverterDlg.h"
#include "ui/CCustomResolutionDlg.h"
#include "ui/COutputFormatPanel.h"
#include "ui/CShowHideFormatsDlg.h"
#include "ui/CSizeRange.h"

namespace {

// The short name decides the lists: one containing "vcd" or "dvd", which includes "disc-svcdimg",
// gets fixed disc sizes and TV types. The others get "Source" and "Custom" entries and no TV
// types.
ProfileRecord Profile(const std::string& name, const std::string& shortname) {
    ProfileRecord r;
    r.name = name;
    r.profile_shortname = shortname;
    ParseTextList("{High,Normal,Low}", r.video_quality);
    ParseTextList("{128 kbps,96 kbps}", r.audio_quality);
    ParseTextList("{4:3,16:9}", r.video_aspect);
    if (shortname.find("vcd") != std::string::npos || shortname.find("dvd") != std::string::npos) {
        // The order matters across these lists: the first TV type goes with the first size and the
        // second with the second, which discProfilesShowTheirOwnRows checks.
        ParseTextList("{352x240,352x288}", r.video_size);
        ParseTextList("{NTSC,PAL}", r.video_tvtype);
        ParseTextList("{29.97,25}", r.video_frame);
    } else {
        ParseTextList("{Source,Custom,320x240}", r.video_size);
        ParseTextList("{Source,25,29.97}", r.video_frame);
    }
    return r;
}

// Runs fn on the dialog of type T as soon as it is open.
template <typename T>
void WhenOpen(std::function<void(T*)> fn) {
    // The zero timer fires on the next turn of an event loop, which is the modal dialog's own loop
    // once it has opened. The callback is copied into the lambda because it runs after this
    // function has returned. If no visible dialog of the type is found, nothing happens and
    // nothing fails, so a test that depends on it needs a flag of its own.
    QTimer::singleShot(0, [fn] {
        for (QWidget* w : QApplication::topLevelWidgets()) {
            if (auto* t = qobject_cast<T*>(w); t != nullptr && t->isVisible()) {
                fn(t);
                return;
            }
        }
    });
}

}  // namespace

class OutputFormatPanelTest : public QObject {
    Q_OBJECT

    TempDir runtime, temp, program;
    // The dialog works on this object directly, so tests read the results of panel actions from
    // it.
    AppGlobals globals;
    std::unique_ptr<CConverterDlg> dlg;
    FakePrompter prompter;

    void Open(int profiles) {
        globals.profiles = ProfileTable();
        const char* shortnames[] = {"generic-avi", "disc-vcd",     "disc-dvdimg",
                                    "generic-mp4", "disc-svcdimg", "generic-original",
                                    "generic-flv"};
        // The short names repeat after seven, so a profile's index tells its type: 1 is the VCD, 2
        // the DVD image, 4 the SVCD image. Names and records are filled in step and share that
        // index.
        for (int i = 0; i < profiles; ++i) {
            globals.profiles.records.push_back(Profile("P" + std::to_string(i), shortnames[i % 7]));
            globals.profiles.names.push_back("P" + std::to_string(i));
        }
        // One choice for each profile, at the same index as its record.
        globals.choices.assign(static_cast<std::size_t>(profiles), ProfileChoice{});
        globals.settings = AppSettings();
        globals.settings.OutputFolder = temp.path();
        prompter.shown.clear();
        dlg = std::make_unique<CConverterDlg>(globals, program.path());
        // Puts the recorder in place before anything is shown, so that messages land in
        // prompter.shown, where the tests read them.
        dlg->SetPrompter(&prompter);
        dlg->show();
    }
    COutputFormatPanel* panel() { return dlg->panel(); }
    QStringList Entries(QComboBox* c) {
        QStringList out;
        for (int i = 0; i < c->count(); ++i) {
            out << c->itemText(i);
        }
        return out;
    }

private slots:
    void initTestCase() {
        // Keeps runtime and temporary files in this test's own folders; it has to be set before
        // the first dialog is built.
        qputenv("XDG_RUNTIME_DIR", QByteArray::fromStdString(runtime.path()));
        qputenv("TMPDIR", QByteArray::fromStdString(temp.path()));
        globals.appName = globals.appTitle = "Panel Test";
        globals.blockName = "Panel_Test";
    }
    // Destroys the dialog while the prompter still exists. The prompter is declared after the
    // dialog and would otherwise be destroyed first.
    void cleanup() { dlg.reset(); }

    void theToggleEntryComesWithSevenProfiles() {
        Open(6);
        QCOMPARE(panel()->formatCombo()->count(), 6);
        Open(7);
        // With six profiles the combo has only the profiles; the seventh brings one more entry
        // after them, here at index 7.
        QCOMPARE(panel()->formatCombo()->itemText(7 - 0), QString("Hide Output Formats..."));
        // Hiding P3 shortens the list to six profiles, so the toggle moves to index 6 and changes
        // its text. From P4 on, the combo index is one less than the profile index.
        globals.choices[3].showprofile = 0;
        panel()->FillFormatCombo();
        QCOMPARE(Entries(panel()->formatCombo()),
                 (QStringList{"P0", "P1", "P2", "P4", "P5", "P6", "More Output Formats..."}));
        // Choosing it without a new choice brings the shown profile back.
        panel()->formatCombo()->setCurrentIndex(2);
        QCOMPARE(globals.settings.OutputFormat, 2);
        bool treeShown = false;
        // Rejecting the dialog must leave the output format at 2, and the combo must not stay on
        // the toggle entry, which is no profile.
        WhenOpen<CShowHideFormatsDlg>([&](CShowHideFormatsDlg* d) {
            treeShown = true;
            d->reject();
        });
        panel()->formatCombo()->setCurrentIndex(6);
        QVERIFY(treeShown);
        QCOMPARE(panel()->formatCombo()->currentText(), QString("P2"));
        QCOMPARE(globals.settings.OutputFormat, 2);
    }

    void aHandEditedSelectionStillEndsOnAProfile() {
        globals.settings.OutputFormat = 40;
        Open(3);
        QCOMPARE(globals.settings.OutputFormat, 0);
        // An index beyond a list selects its first entry instead.
        globals.choices[0].video_quality = 12;
        globals.choices[0].audio_quality = -5;
        panel()->ShowSelectedProfile();
        QCOMPARE(panel()->videoQualityCombo()->currentIndex(), 0);
        dlg->CommitPanel();
        QCOMPARE(globals.choices[0].video_quality, 0);
        QCOMPARE(globals.choices[0].audio_quality, 0);
    }

    void discProfilesShowTheirOwnRows() {
        Open(5);
        panel()->formatCombo()->setCurrentIndex(1);  // disc-vcd
        // One row serves two purposes: its label and the visible combo change between frame rate
        // and TV type with the kind of profile.
        QCOMPARE(panel()->rateLabel()->text(), QString("TV Type:"));
        QVERIFY(panel()->tvTypeCombo()->isVisible());
        QVERIFY(!panel()->frameRateCombo()->isVisible());
        QCOMPARE(Entries(panel()->sizeCombo()), QStringList{"352x240"});
        // The second TV type, PAL, replaces the only size offered, 352x240, with 352x288.
        panel()->tvTypeCombo()->setCurrentIndex(1);
        QCOMPARE(Entries(panel()->sizeCombo()), QStringList{"352x288"});
        QVERIFY(!dlg->gauge()->isVisible());

        panel()->formatCombo()->setCurrentIndex(2);  // disc-dvdimg
        QCOMPARE(panel()->sizeLabel()->text(), QString("Disc Lable:"));
        QVERIFY(panel()->discLabelEdit()->isVisible());
        QVERIFY(!panel()->sizeCombo()->isVisible());
        QVERIFY(dlg->gauge()->isVisible());
        QCOMPARE(dlg->discCapacity().capacity, 210);
        // The capacity depends on the video quality: 210 for the first entry here, 150 for the
        // third.
        panel()->videoQualityCombo()->setCurrentIndex(2);
        QCOMPARE(dlg->discCapacity().capacity, 150);
        QCOMPARE(globals.choices[2].video_quality, 2);  // committed with the change

        panel()->formatCombo()->setCurrentIndex(0);
        QCOMPARE(panel()->rateLabel()->text(), QString("Frame Rate:"));
        QVERIFY(!dlg->gauge()->isVisible());
        QCOMPARE(globals.choices[1].video_tvtype, 1);  // the profile left was committed
    }

    void customResolution() {
        Open(1);
        // 16 and 1920 themselves are accepted; 15 and 1921 are each one step outside the range.
        struct Case {
            const char* w;
            const char* h;
            bool accepted;
        } cases[] = {{"15", "100", false},
                     {"1921", "100", false},
                     {"16", "16", true},
                     {"1920", "1920", true},
                     {"640", "480", true}};
        for (const Case& c : cases) {
            prompter.shown.clear();
            // A new dialog for each case, because the result starts as Rejected and must not carry
            // over. accept is called directly, without a modal loop, and a refused size leaves the
            // result unchanged.
            CCustomResolutionDlg d(dlg.get(), 0, 0, prompter, "Panel Test");
            d.widthEdit()->setText(c.w);
            d.heightEdit()->setText(c.h);
            d.accept();
            QCOMPARE(d.result() == QDialog::Accepted, c.accepted);
            QCOMPARE(prompter.shown.empty(), c.accepted);
            if (!c.accepted) {
                QCOMPARE(prompter.shown[0].text,
                         std::string("\n   The width and height must be greater than 16 and less "
                                     " than 1920.\n\n"));
            }
        }
        WhenOpen<CCustomResolutionDlg>([](CCustomResolutionDlg* d) {
            d->widthEdit()->setText("640");
            d->heightEdit()->setText("480");
            d->accept();
        });
        // Entry 1 is "Custom". The call returns only after the size dialog has closed, so the new
        // entry text and the stored width can be checked right away.
        panel()->sizeCombo()->setCurrentIndex(1);
        QCOMPARE(panel()->sizeCombo()->itemText(1), QString("Custom (640x480)"));
        QCOMPARE(globals.choices[0].custom_width, 640);
        // Shows the profile again from the stored choice; the size must still be in the entry's
        // text.
        panel()->ShowSelectedProfile();
        QCOMPARE(panel()->sizeCombo()->itemText(1), QString("Custom (640x480)"));
        // Cancel with no size yet goes back to the first entry.
        globals.choices[0].custom_width = 0;
        panel()->ShowSelectedProfile();
        WhenOpen<CCustomResolutionDlg>([](CCustomResolutionDlg* d) { d->reject(); });
        panel()->sizeCombo()->setCurrentIndex(1);
        QCOMPARE(panel()->sizeCombo()->currentIndex(), 0);
    }

    void discLabelRules() {
        Open(3);
        panel()->formatCombo()->setCurrentIndex(2);
        // Empty text, a colon and an ampersand are refused with one message each; spaces and
        // letters beyond ASCII pass.
        struct Case {
            const char* label;
            int ok;
        } cases[] = {
            {"", 0}, {"My:Disc", 0}, {"Tom & Jerry", 0}, {"MyDisc", 1}, {"Ünïcode Disc", 1}};
        for (const Case& c : cases) {
            prompter.shown.clear();
            panel()->discLabelEdit()->setText(QString::fromUtf8(c.label));
            QCOMPARE(panel()->ValidateDiscLabel(), c.ok);
            QCOMPARE(prompter.shown.size(), size_t(c.ok ? 0 : 1));
        }
        panel()->discLabelEdit()->clear();
        panel()->ValidateDiscLabel();
        QCOMPARE(prompter.shown.back().text, std::string("The Disc Label can't be enmpty.    "));
        // For a profile that isn't a disc image even an empty label gives 1, so the label can't
        // hold up other formats.
        panel()->formatCombo()->setCurrentIndex(0);  // not a disc image: no test at all
        panel()->discLabelEdit()->clear();
        QCOMPARE(panel()->ValidateDiscLabel(), 1);
    }

    void commitSavesTheChoices() {
        Open(2);
        panel()->formatCombo()->setCurrentIndex(1);
        panel()->tvTypeCombo()->setCurrentIndex(1);
        QVERIFY(dlg->close());  // Exit commits
        // Reads the saved file into fresh objects, so the comparison shows what was stored on
        // closing and not what is still in the globals.
        AppSettings s;
        ProfileChoices c;
        LoadSettings(program / "ruroroze.dll", globals.profiles, {"/", "/"}, s, c);
        QCOMPARE(s.OutputFormat, 1);
        QCOMPARE(c[1].video_tvtype, 1);
    }
};

QTEST_MAIN(OutputFormatPanelTest)
#include "OutputFormatPanelTest.moc"
