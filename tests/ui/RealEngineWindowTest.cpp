/*
 * Drives the converter window through adding, editing and converting clips generated at the start,
 * and checks its rows, its messages and the files it leaves. One preparation step fills the shared
 * globals, folders and clips; each test then gets a new window, destroyed again at its end.
 * Globals, media and out outlive a test, so settings and files left by one are there for the next,
 * and tests that convert set their own output format and folder. Messages are recorded by the fake
 * prompter, while dialogs that block are worked by callbacks registered before the call that opens
 * them.
 */
#include <QApplication>
#include <QComboBox>
#include <QFileDialog>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMimeData>
#include <QTableView>
#include <QTimer>
#include <QtTest>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>

#include "app/AppGlobals.h"
#include "controls/RangeSliderModel.h"
#include "platform/PathUtils.h"
#include "profiles/ProfileDatabase.h"
#include "profiles/SettingsStore.h"
#include "support/FakePrompter.h"
#include "support/MediaTools.h"
#include "support/ProfileLookup.h"
#include "support/TempDir.h"
#include "support/WhenOpen.h"
#include "text/TextFormat.h"
#include "ui/CConverterDlg.h"
#include "ui/CFailureLogDlg.h"
#include "ui/COutputFormatPanel.h"
#include "ui/CRangeSlider.h"
#include "ui/CVideoEditorDlg.h"
#include "ui/LocalText.h"
#include "ui/SourceRowsModel.h"

namespace fs = std::filesystem;

// The window with the real engine on clips made here: adding by the three ways, refusals, and a
// conversion from end to end.
class RealEngineWindowTest : public QObject {
    Q_OBJECT

    TempDir runtime, temp, program, media, out;
    AppGlobals globals;
    std::unique_ptr<CConverterDlg> dlg;
    FakePrompter prompter;

    // The old window is destroyed before the messages are cleared, so nothing it might still
    // report reaches the new record. Tests call this again after changing globals.settings, so
    // that the new window is built with the changes in place, or to start a case with an empty
    // list.
    void Open() {
        dlg.reset();
        prompter.shown.clear();
        dlg = std::make_unique<CConverterDlg>(globals, program.path());
        dlg->SetPrompter(&prompter);
        dlg->show();
    }
    QStringList Paths() const {
        QStringList p;
        for (int i = 0; i < dlg->rows()->rowCount(); ++i) {
            p << QString::fromStdString(dlg->rows()->list().at(i)->path);
        }
        return p;
    }
    int ProfileIndex(const std::string& shortname) const {
        return ProfileIndexOf(globals.profiles, shortname);
    }

private slots:
    void initTestCase() {
        // Programs that honour these variables put runtime and temporary files in the test's own
        // folders. Child processes inherit them, so they are set before a tool is started.
        qputenv("XDG_RUNTIME_DIR", QByteArray::fromStdString(runtime.path()));
        qputenv("TMPDIR", QByteArray::fromStdString(temp.path()));
        for (const char* tool : {"rav", "dvdimage", "vcdimage"}) {
            // The window is given program as its folder, so the real tools are linked into it
            // under their own names.
            fs::create_symlink(std::string(PROGRAM_DIR "/") + tool, program / tool);
        }
        std::string error;
        QVERIFY(
            LoadProfiles(PROGRAM_DIR "/dsp_data.dll", temp / "db.bin", globals.profiles, &error));
        LoadSettings(program / "none", globals.profiles, {out.path(), media.path()},
                     globals.settings, globals.choices);
        globals.appName = globals.appTitle = "Real Engine Test";
        globals.blockName = "Real_Engine_Test";
        // No size or length is given, so MakeClip's defaults apply; later checks expect them to be
        // 160 x 120 and 2 seconds.
        QVERIFY(MakeClip(media / "c.avi", {.extra = {"-c:v", "mpeg4", "-c:a", "mp3"}}));
        QVERIFY(MakeClip(media / "A.mpg", {.extra = {"-c:v", "mpeg1video", "-c:a", "mp2"}}));
        QVERIFY(MakeClip(media / "b.wmv", {.extra = {"-c:v", "wmv2", "-c:a", "wmav2"}}));
    }
    void init() { Open(); }
    // dlg was given the address of prompter, which is declared after it and so would be destroyed
    // before it. Resetting the window here ends it while the prompter still exists.
    void cleanup() { dlg.reset(); }

    void addFilesSortsTheChoiceAndIdentifiesEachFile() {
        // Registered first because OnAddFiles does not return until the dialog is closed; the
        // callback runs while it is open.
        WhenOpen<QFileDialog>("AddFilesDialog", [this](QFileDialog* d) {
            d->setDirectory(QString::fromStdString(media.path()));
            // Quoted names separated by blanks are how Qt's file dialog takes several files in its
            // name field. They are typed as c, A, b and must come back as A, b, c.
            d->findChild<QLineEdit*>("fileNameEdit")->setText("\"c.avi\" \"A.mpg\" \"b.wmv\"");
            // accept is protected in QFileDialog, so it is called by name through the meta-object
            // system.
            QMetaObject::invokeMethod(d, "accept");
        });
        dlg->OnAddFiles();
        QCOMPARE(Paths(), (QStringList{QString::fromStdString(media / "A.mpg"),
                                       QString::fromStdString(media / "b.wmv"),
                                       QString::fromStdString(media / "c.avi")}));
        const SourceItem* a = dlg->rows()->list().at(0);
        QCOMPARE(a->width, 160);
        QCOMPARE(a->height, 120);
        QCOMPARE(a->duration, 2u);
        // The range of a new item reaches to the end of the clip, so endTime equals the duration
        // of 2 seconds.
        QCOMPARE(a->endTime, 2);
        QCOMPARE(dlg->rows()->data(dlg->rows()->index(0, 1), Qt::DisplayRole).toString(),
                 QString("160 X 120"));
        QCOMPARE(globals.settings.AddFilesInitDir, media.path());
        QVERIFY(prompter.shown.empty());
        QVERIFY(dlg->isEnabled());
    }

    void droppedFilesPassTheExtensionTest() {
        fs::create_directory(media / "Clips");
        QMimeData mime;
        mime.setUrls({QUrl::fromLocalFile(QString::fromStdString(media / "b.wmv")),
                      QUrl::fromLocalFile(QString::fromStdString(media / "Clips"))});
        // What a file manager's drop delivers: enter, then drop.
        QDragEnterEvent enter(QPoint(10, 10), Qt::CopyAction, &mime, Qt::LeftButton,
                              Qt::NoModifier);
        // sendEvent delivers at once, so mime can live on the stack: both events are handled
        // before it goes out of scope.
        QApplication::sendEvent(dlg.get(), &enter);
        QVERIFY(enter.isAccepted());
        QDropEvent drop(QPointF(10, 10), Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(dlg.get(), &drop);
        QCOMPARE(Paths(), QStringList{QString::fromStdString(media / "b.wmv")});
        QVERIFY(prompter.shown.empty());  // the folder's "extension" is in no filter
    }

    // A file manager hands files over as arguments (paths or URLs) or as a text/uri-list drop:
    // local files go the way of dropped ones, other machines' are refused in one message.
    void filesFromAFileManagerAreAddedLikeDroppedFiles() {
        // A literal percent sign: the URL forms must decode exactly once.
        fs::copy_file(media / "c.avi", media / "with space %41.avi");
        // Encoded, the name reads with%20space%20%2541.avi. One decoding gives back %41; a second
        // would turn that into the letter A and name a file that does not exist.
        const QString spaced = QString::fromStdString(media / "with space %41.avi");
        const QString c = QString::fromStdString(media / "c.avi");
        const QString previous = QDir::currentPath();
        auto drop = [this](const QByteArray& uriList) {
            QMimeData mime;
            mime.setData("text/uri-list", uriList);
            QDragEnterEvent enter(QPoint(10, 10), Qt::CopyAction, &mime, Qt::LeftButton,
                                  Qt::NoModifier);
            QApplication::sendEvent(dlg.get(), &enter);
            QDropEvent event(QPointF(10, 10), Qt::CopyAction, &mime, Qt::LeftButton,
                             Qt::NoModifier);
            QApplication::sendEvent(dlg.get(), &event);
        };
        const struct {
            const char* what;
            std::function<void()> add;
            QStringList paths;
            QString refused;
        } cases[] = {
            {"paths, relative ones from the current folder",
             [&] {
                 QDir::setCurrent(QString::fromStdString(media.path()));
                 dlg->AddFileArguments({"c.avi", spaced.toStdString(), "notes.txt"});
             },
             {c, spaced},
             "notes.txt"},
            {"URLs",
             [&] {
                 // toString leaves the blank readable but keeps the percent sign as %25, while the
                 // drop case below uses toEncoded, which escapes both. Either form must lead to
                 // the same file.
                 dlg->AddFileArguments({QUrl::fromLocalFile(spaced).toString().toStdString(),
                                        "https://example.com/x.avi"});
             },
             {spaced},
             "https://example.com/x.avi"},
            {"a drop of percent-encoded URLs",
             [&] {
                 // The refused entry stands between two local files, so the second one shows that
                 // a refusal does not end the list. A text/uri-list separates its entries with CR
                 // LF.
                 drop(QUrl::fromLocalFile(spaced).toEncoded() + "\r\nsmb://server/share/y.avi\r\n" +
                      QUrl::fromLocalFile(c).toEncoded() + "\r\n");
             },
             {spaced, c},
             "smb://server/share/y.avi"},
        };
        for (const auto& k : cases) {
            Open();
            k.add();
            // Restored before the checks, since a failing QVERIFY2 returns from the function and
            // would leave the changed folder to later tests.
            QDir::setCurrent(previous);
            QVERIFY2(Paths() == k.paths, k.what);
            if (k.refused.isEmpty()) {
                QVERIFY2(prompter.shown.empty(), k.what);
            } else {
                QCOMPARE(prompter.shown.size(), size_t(1));
                QVERIFY2(prompter.shown[0].text.find(Local8(k.refused)) != std::string::npos,
                         prompter.shown[0].text.c_str());
            }
        }
        QCOMPARE(dlg->rows()->list().at(0)->width, 160);  // identified like any added file
    }

    // Upper-case extensions as cameras write them, in the order Add Files gives, the popup
    // counting the files.
    void aFolderIsAddedInNameOrderWithoutRegardToCase() {
        TempDir folder;
        for (const char* name : {"b1.mpg", "B2.MPG", "a0.Mpg"}) {
            fs::copy_file(media / "A.mpg", folder / name);
        }
        WriteFile(folder / "notes.TXT", "not offered");
        WhenOpen<QFileDialog>("CFolderBrowser", [&](QFileDialog* d) {
            d->setDirectory(QString::fromStdString(folder.path()));
            QMetaObject::invokeMethod(d, "accept");
            // If accept leaves the dialog open, reject closes it, so that OnAddFolder can return
            // and the test fails on its checks instead of hanging.
            if (d->isVisible()) {
                d->reject();
            }
        });
        auto* popup = dlg->findChild<QLabel*>("ScanPopup");
        QVERIFY(popup != nullptr);
        QStringList counts;
        QTimer sample;
        // The timer can fire only while OnAddFolder lets events run, so the counts also show that
        // events are handled during the scan. A count is noted once, when the last line of the
        // popup's text differs from the one noted before.
        connect(&sample, &QTimer::timeout, [&] {
            const QString last = popup->text().section('\n', -1);
            if (popup->isVisible() && (counts.isEmpty() || counts.back() != last)) {
                counts << last;
            }
        });
        sample.start(5);
        dlg->OnAddFolder();
        QStringList names;
        for (const QString& path : Paths()) {
            names << path.section('/', -1);
        }
        // Byte order would put B2.MPG first, since upper-case letters come before lower-case ones
        // in ASCII; ignoring case gives a0, b1, B2.
        QCOMPARE(names, (QStringList{"a0.Mpg", "b1.mpg", "B2.MPG"}));
        QVERIFY(prompter.shown.empty());
        QCOMPARE(counts, (QStringList{"1 of 3", "2 of 3", "3 of 3"}));
    }

    void aFolderOfClipsWithBadFilesAmongThem() {
        TempDir folder;
        for (int i = 0; i < 17; ++i) {
            fs::copy_file(media / "A.mpg", folder / ("clip" + std::to_string(i) + ".mpg"));
        }
        WriteFile(folder / "small.avi", std::string(1023, 'x'));
        std::string junk(4096, '\0');
        for (std::size_t i = 0; i < junk.size(); ++i) {
            // The junk is the same in every run. As 7919 % 251 is 138, the bytes go 0, 138, 25 and
            // so on through values below 251, with no long stretch of one value.
            junk[i] = static_cast<char>((i * 7919) % 251);
        }
        WriteFile(folder / "junk.mp4", junk);
        WriteFile(folder / "junk2.mkv", junk);
        WriteFile(folder / "notes.txt", "not offered");
        // Nothing may be created on a wrong reading of the typed folder.
        prompter.script = {Prompter::Answer::No};
        WhenOpen<QFileDialog>("CFolderBrowser", [&](QFileDialog* d) {
            d->setDirectory(QString::fromStdString(folder.path()));
            QMetaObject::invokeMethod(d, "accept");
            if (d->isVisible()) {
                d->reject();
            }
        });
        dlg->OnAddFolder();
        // Of the 21 files, the 17 clips become rows, small.avi and the two junk files give one
        // message each, and notes.txt gives neither a row nor a message.
        QCOMPARE(dlg->rows()->rowCount(), 17);
        QCOMPARE(prompter.shown.size(), size_t(3));
        int small = 0, damaged = 0;
        for (const auto& s : prompter.shown) {
            // The two searches cannot count the same message twice: here "file" is followed by an
            // exclamation mark, in the other text by "or". The double blank is part of both texts.
            small += s.text.find("Unsupported  file!\n") != std::string::npos;
            damaged +=
                s.text.find("Unsupported  file or the file is damaged!") != std::string::npos;
            QCOMPARE(s.title, std::string("Real Engine Test"));
        }
        QCOMPARE(small, 1);
        QCOMPARE(damaged, 2);
        QCOMPARE(prompter.shown[0].text.rfind("    Fail in load the file:", 0), size_t(0));
    }

    void aRangeMarkedInTheEditorIsWhatIsConverted() {
        QVERIFY(MakeClip(media / "long.avi", {.seconds = 75,
                                              .width = 96,
                                              .height = 64,
                                              .rate = 10,
                                              .extra = {"-c:v", "mpeg4", "-c:a", "libmp3lame"}}));
        globals.settings.OutputFolder = out.path();
        Open();
        dlg->AddPaths({QString::fromStdString(media / "long.avi")});
        QCOMPARE(dlg->rows()->rowCount(), 1);
        dlg->sourceList()->selectRow(0);
        bool edited = false, active = false;
        uint32_t start = 0, end = 0;
        // OnSplit blocks until the editor is closed, so this runs from the editor's own event
        // loop. It only stores what it sees: a QVERIFY in here would return from the lambda alone
        // and leave the editor open. The checks follow once OnSplit is back.
        QTimer::singleShot(0, [&] {
            for (QWidget* w : QApplication::topLevelWidgets()) {
                if (auto* editor = qobject_cast<CVideoEditorDlg*>(w);
                    editor && editor->isVisible()) {
                    // The two thumbs dragged as a user does, to about 10 and 70 seconds.
                    active = QTest::qWaitForWindowActive(editor);
                    CRangeSlider* slider = editor->slider();
                    const RangeSliderModel& m = slider->model();
                    const double perPixel = 75.0 / m.trackWidth();
                    auto drag = [&](RangeSliderModel::Rect hit, double from, double seconds) {
                        const QPoint grab(hit.CentreX(), hit.CentreY());
                        // Rounding up puts the thumb at or just after the wanted time in both
                        // directions. On a track of 300 pixels, for example, one pixel is 0.25
                        // seconds: 0 to 10.2 gives 40.8, so 41 pixels and 10.25 seconds; 75 to
                        // 70.2 gives -19.2, so -19 pixels and 70.25 seconds.
                        const int pixels = static_cast<int>(std::ceil((seconds - from) / perPixel));
                        const QPoint to(grab.x() + pixels, grab.y());
                        QTest::mousePress(slider, Qt::LeftButton, {}, grab);
                        QTest::mouseMove(slider, to);
                        QTest::mouseRelease(slider, Qt::LeftButton, {}, to);
                    };
                    drag(m.LastHitRect(), 75, 70.2);
                    drag(m.FirstHitRect(), 0, 10.2);
                    start = editor->startTime();
                    end = editor->endTime();
                    edited = true;
                    editor->accept();
                }
            }
        });
        dlg->OnSplit();
        QVERIFY(edited && active);
        const SourceItem* item = dlg->rows()->list().at(0);
        // A second either way is allowed, as the thumbs move in whole pixels and the times are
        // whole seconds.
        QVERIFY2(start >= 9 && start <= 11 && end >= 69 && end <= 71,
                 qPrintable(QString("%1-%2").arg(start).arg(end)));
        QCOMPARE(item->startTime, static_cast<int32_t>(start));
        QCOMPARE(item->endTime, static_cast<int32_t>(end));
        QTest::qWait(20);
        QCOMPARE(dlg->totalsLine()->text(),
                 QString("Total 1 files,Total duration %1")
                     .arg(QString::fromStdString(FormatDuration(end - start))));
        const int mp4 = ProfileIndex("generic-mp4h264");
        globals.settings.OutputFormat = mp4;
        // The window was opened before the format was set, so the panel's combo is filled again to
        // take it up.
        dlg->panel()->FillFormatCombo();
        dlg->OnConvert();
        QCOMPARE(dlg->rows()->Status(0), QString("OK"));
        const MediaFacts f = Probe(out / "long.mp4");
        // Within one frame of the range (10 frames a second here).
        QVERIFY2(std::abs(f.duration - (end - start)) <= 0.1, std::to_string(f.duration).c_str());
    }

    void discImageProfilesEndInAnImage() {
        TempDir discs;
        globals.settings.OutputFolder = discs.path();
        globals.settings.DiscLabel = "MyDisc";
        for (const char* shortname : {"disc-dvdimg", "disc-vcdimg"}) {
            globals.settings.OutputFormat = ProfileIndex(shortname);
            QVERIFY(globals.settings.OutputFormat >= 0);
            Open();
            dlg->AddPaths(
                {QString::fromStdString(media / "A.mpg"), QString::fromStdString(media / "c.avi")});
            // If a file was refused, the text of the first message is reported instead of the bare
            // profile name.
            QVERIFY2(dlg->rows()->rowCount() == 2,
                     prompter.shown.empty() ? shortname : prompter.shown[0].text.c_str());
            dlg->OnConvert();
            QVERIFY(!prompter.shown.empty());
            QCOMPARE(prompter.shown.back().text, std::string("Mission accomplished!      "));
            QVERIFY(!fs::exists(discs / "__tempFolder__"));
        }
        QVERIFY(fs::exists(discs / "MyDisc/VIDEO_TS/VIDEO_TS.IFO"));
        QVERIFY(fs::exists(discs / "MyDisc/VIDEO_TS/VTS_01_1.VOB"));
        QVERIFY(fs::is_directory(discs / "MyDisc/AUDIO_TS"));
        bool image = false;
        // The cue sheet is searched for at any depth, so the test does not fix the folder it is
        // written to.
        for (const auto& entry : fs::recursive_directory_iterator(discs.path())) {
            image = image || entry.path().filename() == "VideoCD.cue";
        }
        QVERIFY(image);
    }

    void convertsToTheChosenSizeAndRateWithoutOverwriting() {
        const int mp4 = ProfileIndex("generic-mp4h264");
        QVERIFY(mp4 >= 0);
        globals.settings.OutputFormat = mp4;
        globals.settings.OutputFolder = out.path();
        Open();
        // Names that are easily broken on the way to a command-line tool: blanks and quotes, a
        // leading dash that could be read as an option, and a letter that takes two bytes in
        // UTF-8.
        const std::string names[] = {"clip.avi", "with blank \"quote\".avi", "-lead.avi",
                                     "caf\xc3\xa9.avi"};
        for (const std::string& n : names) {
            fs::copy_file(media / "c.avi", media / n, fs::copy_options::overwrite_existing);
        }
        // With clip.mp4 and clip_1.mp4 taken, the result for clip.avi has to go to clip_2.mp4, and
        // both old files must keep their content.
        WriteFile(out / "clip.mp4", "existing");
        WriteFile(out / "clip_1.mp4", "existing too");
        QStringList paths;
        for (const std::string& n : names) {
            paths << QString::fromStdString(media / n);
        }
        dlg->AddPaths(paths);
        QCOMPARE(dlg->rows()->rowCount(), 4);
        auto* panel = dlg->panel();
        panel->sizeCombo()->setCurrentIndex(panel->sizeCombo()->findText("640x360"));
        panel->frameRateCombo()->setCurrentIndex(panel->frameRateCombo()->findText("25"));
        dlg->OnConvert();
        for (int i = 0; i < 4; ++i) {
            QCOMPARE(dlg->rows()->Status(i), QString("OK"));
            // A finished row loses its check mark, so a further conversion needs it checked again.
            QVERIFY(!dlg->rows()->IsChecked(i));
        }
        QCOMPARE(prompter.shown.back().text, std::string("Mission accomplished!      "));
        QCOMPARE(ReadFile(out / "clip.mp4"), std::string("existing"));
        QCOMPARE(ReadFile(out / "clip_1.mp4"), std::string("existing too"));
        for (const std::string n :
             {"clip_2.mp4", "with blank \"quote\".mp4", "-lead.mp4", "caf\xc3\xa9.mp4"}) {
            const MediaFacts f = Probe(out / n);
            QCOMPARE(f.width, 640);
            QCOMPARE(f.height, 360);
            QVERIFY2(std::abs(f.frameRate - 25) < 0.01, n.c_str());
            QCOMPARE(f.videoCodec, std::string("h264"));
        }
    }

    // A source gone after it was added fails in the engine: the row says Fail as before, and the
    // engine's own reason is the Status cell's tooltip and, with its output, in the log that
    // opens after the batch and from the row's context menu.
    void aFailedConversionTellsTheEnginesReason() {
        globals.settings.OutputFormat = ProfileIndex("generic-mp4h264");
        globals.settings.OutputFolder = out.path();
        Open();
        fs::copy_file(media / "c.avi", media / "gone.avi", fs::copy_options::overwrite_existing);
        fs::copy_file(media / "c.avi", media / "kept.avi", fs::copy_options::overwrite_existing);
        dlg->AddPaths({QString::fromStdString(media / "gone.avi"),
                       QString::fromStdString(media / "kept.avi")});
        QCOMPARE(dlg->rows()->rowCount(), 2);
        fs::remove(media / "gone.avi");
        prompter.shown.clear();
        dlg->OnConvert();
        QCOMPARE(dlg->rows()->Status(0), QString("Fail"));
        QCOMPARE(dlg->rows()->Status(1), QString("OK"));
        // The end-of-batch message is the one the batch always gives.
        QCOMPARE(prompter.shown.size(), size_t(1));
        QCOMPARE(prompter.shown[0].text, std::string("Mission accomplished!      "));
        const QString reason = dlg->rows()->FailureReason(0);
        QVERIFY2(reason.startsWith("ffmpeg failed") && reason.contains("gone.avi"),
                 qPrintable(reason));
        QCOMPARE(dlg->rows()->FailureReason(1), QString());
        const QModelIndex status = dlg->rows()->index(0, SourceRowsModel::kStatus);
        QCOMPARE(dlg->rows()->data(status, Qt::ToolTipRole).toString(), reason);
        QCOMPARE(dlg->rows()->data(status, Qt::DisplayRole).toString(), QString("Fail"));
        auto* log = dlg->findChild<CFailureLogDlg*>("FailureLog");
        QVERIFY(log != nullptr);
        // The log is open although OnConvert has returned, so it does not block the caller.
        QVERIFY(log->isVisible());
        const QString text = log->text();
        QVERIFY2(text.contains(QString::fromStdString(media / "gone.avi")), qPrintable(text));
        QVERIFY2(text.contains(reason), qPrintable(text));
        QVERIFY2(!text.contains("kept.avi"), qPrintable(text));
        log->close();
        bool offered = false;
        // The menu blocks while it is open, so the look at its actions is registered first and
        // ends by closing it.
        WhenOpen<QMenu>("SourceList", [&](QMenu* menu) {
            for (QAction* a : menu->actions()) {
                offered = offered || (a->text() == "Show Log..." && a->isEnabled());
            }
            menu->close();
        });
        // Scroll areas receive context menu events through their viewport. The point 5, 5 there
        // falls on the first row, the one that failed.
        QContextMenuEvent menuEvent(QContextMenuEvent::Mouse, {5, 5}, dlg->mapToGlobal(QPoint()));
        QApplication::sendEvent(dlg->findChild<QTableView*>()->viewport(), &menuEvent);
        QVERIFY(offered);
        // The row converted again forgets its old reason.
        fs::copy_file(media / "c.avi", media / "gone.avi", fs::copy_options::overwrite_existing);
        // The row is checked explicitly, so that this run is sure to include it.
        dlg->rows()->SetChecked(0, true);
        dlg->OnConvert();
        QCOMPARE(dlg->rows()->Status(0), QString("OK"));
        QCOMPARE(dlg->rows()->FailureReason(0), QString());
    }
};

QTEST_MAIN(RealEngineWindowTest)
#include "RealEngineWindowTest.moc"
