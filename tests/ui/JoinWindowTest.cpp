/*
 * Drives the converter window through real joins of small generated clips and probes the files
 * that come out. The set-up makes the clips once and loads the profiles, and each test then opens
 * a new window on some of them, converts and reads the last message. Globals and the output folder
 * are shared, so file names taken by one test decide the numbered names the next one gets.
 */
#include <QApplication>
#include <QComboBox>
#include <QtTest>
#include <cstring>
#include <filesystem>
#include <memory>

#include "app/AppGlobals.h"
#include "identity/ZorAdo.h"
#include "profiles/ProfileDatabase.h"
#include "profiles/SettingsStore.h"
#include "support/FakePrompter.h"
#include "support/MediaTools.h"
#include "support/ProfileLookup.h"
#include "support/TempDir.h"
#include "ui/CConverterDlg.h"
#include "ui/SourceRowsModel.h"

namespace fs = std::filesystem;

// The joiner edition with the real engine; CTest runs this from a copy beside a joiner identity.
class JoinWindowTest : public QObject {
    Q_OBJECT

    TempDir runtime, temp, program, media, out;
    AppGlobals globals;
    std::unique_ptr<CConverterDlg> dlg;
    FakePrompter prompter;

    int Profile(const std::string& shortname) const {
        return ProfileIndexOf(globals.profiles, shortname);
    }
    // Starts from a clean state: old window gone, messages forgotten. The format has to be in the
    // settings before the new window is built from them.
    void Open(const std::string& shortname, std::initializer_list<const char*> clips) {
        dlg.reset();
        prompter.shown.clear();
        globals.settings.OutputFormat = Profile(shortname);
        QVERIFY(globals.settings.OutputFormat >= 0);
        dlg = std::make_unique<CConverterDlg>(globals, program.path());
        dlg->SetPrompter(&prompter);
        dlg->show();
        QStringList paths;
        for (const char* c : clips) {
            paths << QString::fromStdString(media / c);
        }
        dlg->AddPaths(paths);
        // Fails here if a clip was not accepted, rather than later in a join that is too short.
        QCOMPARE(dlg->rows()->rowCount(), static_cast<int>(clips.size()));
    }
    // Gives an empty text if nothing was shown, so a missing message fails the comparison instead
    // of reading past the list.
    std::string LastMessage() const {
        return prompter.shown.empty() ? "" : prompter.shown.back().text;
    }

private slots:
    void initTestCase() {
        // A skip in this function skips the test functions too, so nothing below runs under
        // another identity.
        if (std::strstr(zorado_app_name(), "Dizid Odarez") == nullptr) {
            QSKIP("runs from a copy beside a joiner identity");
        }
        qputenv("XDG_RUNTIME_DIR", QByteArray::fromStdString(runtime.path()));
        qputenv("TMPDIR", QByteArray::fromStdString(temp.path()));
        fs::create_symlink(PROGRAM_DIR "/rav", program / "rav");
        std::string error;
        QVERIFY(
            LoadProfiles(PROGRAM_DIR "/dsp_data.dll", temp / "db.bin", globals.profiles, &error));
        // Needs the profiles loaded just before. No settings file of this name is made, so only
        // the defaults and the two folders given here count.
        LoadSettings(program / "none", globals.profiles, {out.path(), media.path()},
                     globals.settings, globals.choices);
        globals.appName = globals.appTitle = "Join Test";
        globals.blockName = "Join_Test";
        // One recipe for the three clips, so their streams match and can be joined without
        // encoding.
        const ClipRecipe avi{.seconds = 2, .extra = {"-c:v", "mpeg4", "-c:a", "libmp3lame"}};
        for (const char* name : {"first.avi", "second.avi", "third.avi"}) {
            QVERIFY(MakeClip(media / name, avi));
        }
        // Differs from the others in nothing but the frame size set here.
        ClipRecipe bigger = avi;
        bigger.width = 320;
        bigger.height = 240;
        QVERIFY(MakeClip(media / "bigger.avi", bigger));
    }
    void cleanup() { dlg.reset(); }

    void keepFormatSourcesAreJoinedDirectlyByStreamCopy() {
        Open("generic-original", {"first.avi", "second.avi", "third.avi"});
        dlg->OnConvert();
        QCOMPARE(LastMessage(), std::string("Mission accomplished!      "));
        const MediaFacts joined = Probe(out / "first.avi");
        // Three clips of 2 seconds make 6; the tolerance allows for frames that do not end exactly
        // on the second.
        QVERIFY2(std::abs(joined.duration - 6.0) < 0.2, std::to_string(joined.duration).c_str());
        QCOMPARE(joined.videoCodec, std::string("mpeg4"));  // copied, not encoded anew
        QCOMPARE(joined.audioCodec, std::string("mp3"));
        for (int row = 0; row < 3; ++row) {
            QVERIFY(!dlg->rows()->IsChecked(row));
            QCOMPARE(dlg->rows()->Status(row), QString("--"));  // no row was converted
        }
        // The name is taken now: the next join counts on.
        Open("generic-original", {"first.avi", "second.avi"});
        dlg->OnConvert();
        // Two clips of 2 seconds this time, beside the untouched first.avi.
        QVERIFY(std::abs(Probe(out / "first_1.avi").duration - 4.0) < 0.2);
    }

    void aTrimmedItemMakesEveryItemAPieceFirst() {
        Open("generic-original", {"first.avi", "second.avi", "third.avi"});
        // Cuts one second from the middle clip, so the join lasts 2 + 1 + 2 = 5 seconds.
        dlg->rows()->item(1)->startTime = 1;
        dlg->rows()->ItemChanged(1);
        dlg->OnConvert();
        QCOMPARE(LastMessage(), std::string("Mission accomplished!      "));
        // The row was converted to a piece of its own, where a direct join leaves "--".
        QCOMPARE(dlg->rows()->Status(0), QString("OK"));
        // The test before has used first.avi and first_1.avi, so this relies on the tests running
        // in their declared order.
        const MediaFacts joined = Probe(out / "first_2.avi");
        QVERIFY2(std::abs(joined.duration - 5.0) < 0.25, std::to_string(joined.duration).c_str());
    }

    void oneCheckedClipIsConvertedAndMovedIntoPlace() {
        Open("generic-mp4h264", {"second.avi"});
        dlg->OnConvert();
        QCOMPARE(LastMessage(), std::string("Mission accomplished!      "));
        const MediaFacts f = Probe(out / "second.mp4");
        QCOMPARE(f.videoCodec, std::string("h264"));
        QVERIFY(std::abs(f.duration - 2.0) < 0.2);
        // The working folder inside the output folder must be gone once the result has its final
        // name.
        QVERIFY(!fs::exists(out / "__tempFolder__"));
    }

    void clipsThatDifferAreRefusedBeforeAnythingRuns() {
        Open("generic-original", {"first.avi", "bigger.avi"});
        dlg->OnConvert();
        QCOMPARE(prompter.shown.size(), size_t(1));
        // Compares only the start of the message, as rfind from position 0 can match nowhere else.
        QCOMPARE(prompter.shown[0].text.rfind("\nThe videos can't be joined", 0), size_t(0));
        // The rows stay checked after a refusal, while a finished join unchecks them.
        QVERIFY(dlg->rows()->IsChecked(0) && dlg->rows()->IsChecked(1));
    }
};

QTEST_MAIN(JoinWindowTest)
#include "JoinWindowTest.moc"
