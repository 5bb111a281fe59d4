/*
 * Drives the real converter window with mouse and keyboard and checks its message boxes, row
 * statuses and the files and processes left afterwards. The environment, tools and clips are set
 * up once; each test then opens a fresh window on an output folder of its own. A click that starts
 * a batch returns only when the batch is over, so answers are queued in RealBoxes beforehand and
 * anything done during the run comes from a timer. After each test the window is destroyed, PATH
 * restored and leftover child processes killed.
 */
#include <signal.h>
#include <unistd.h>

#include <QApplication>
#include <QLineEdit>
#include <QPushButton>
#include <QTimer>
#include <QToolButton>
#include <QtTest>
#include <cstring>
#include <filesystem>
#include <functional>

#include "engine/OutputNaming.h"
#include "identity/ZorAdo.h"
#include "platform/FolderLock.h"
#include "support/MediaTools.h"
#include "support/Processes.h"
#include "support/RealBoxes.h"
#include "support/TempDir.h"
#include "support/WhenOpen.h"
#include "support/WindowFixture.h"
#include "ui/CConverterDlg.h"
#include "ui/CFolderBrowser.h"
#include "ui/SourceRowsModel.h"

namespace fs = std::filesystem;
using Press = RealBoxes::Press;

// The window's questions as a user meets them: the real window, its own message boxes clicked
// with the mouse or the keyboard, the real engine and authoring tools on real clips.
class RealPromptsWindowTest : public QObject {
    Q_OBJECT

    TempDir runtime, temp, program, media, bin;
    // Declared after the folders and therefore destroyed before them, since members go in reverse
    // order.
    WindowFixture w;
    // A reference to the fixture's own pointer: it follows whichever window the latest w.Open
    // made, and resetting it in cleanup() empties the fixture's pointer too. It must stay below w,
    // which it is bound to.
    std::unique_ptr<CConverterDlg>& dlg = w.dlg;
    // PATH as initTestCase found it. cleanup() puts it back after every test, because the
    // authoring test places the bin folder in front of it.
    QByteArray savedPath;
    bool joiner = false;

    // Clips are names relative to the media folder. The same name given twice counts as two rows,
    // which removeAllAsksAndObeys relies on.
    void Open(const std::string& outputFolder, const std::string& profile,
              std::initializer_list<const char*> clips) {
        QVERIFY(w.Open(program.path(), outputFolder, profile));
        dlg->SetPrompter(nullptr);  // the window's own message boxes
        QStringList paths;
        for (const char* c : clips) {
            paths << QString::fromStdString(media / c);
        }
        dlg->AddPaths(paths);
        QCOMPARE(dlg->rows()->rowCount(), static_cast<int>(clips.size()));
    }
    // Looks a button up by object name and type. The type has to match: Stop and Change are
    // QPushButton, while Convert, Join and Side Remove All are found with the default QToolButton.
    template <typename T = QToolButton>
    T* Button(const char* name) {
        auto* b = dlg->findChild<T*>(name);
        // QVERIFY2 expands to a plain return on failure, which a function returning a pointer
        // cannot contain, so the check sits in a lambda that returns nothing.
        [&] { QVERIFY2(b != nullptr, name); }();
        return b;
    }
    // Runs fn once, the first time a process of that name runs below the test during a batch.
    void WhenRunning(const std::string& name, std::function<void()> fn) {
        // Owned by the window, so a watch that never fired goes away when cleanup() destroys the
        // window and cannot reach into the next test.
        auto* timer = new QTimer(dlg.get());
        connect(timer, &QTimer::timeout, [this, timer, name, fn] {
            // A tool of the same name that runs while no batch is on, for instance when files are
            // added, must not set off the action.
            if (!dlg->busy()) {
                return;
            }
            for (const ProcessEntry& p : DescendantsOf(::getpid())) {
                // State Z is a process that has ended but was not yet waited for. It still carries
                // its name, yet there is nothing left to interrupt.
                if (p.name == name && p.state != 'Z') {
                    // Stopped before the call because fn may open a modal box, whose event loop
                    // would let this timer fire again and run fn a second time.
                    timer->stop();
                    fn();
                    return;
                }
            }
        });
        timer->start(10);
    }
    void ClickStop() { QTest::mouseClick(Button<QPushButton>("Stop"), Qt::LeftButton); }
    // Presses the start button of whichever edition is built. The check after the click holds the
    // rule the tests build on: once this returns, no batch is running.
    void Convert() {
        QTest::mouseClick(Button(joiner ? "Join" : "Convert"), Qt::LeftButton);
        QVERIFY(!dlg->busy());
    }
    static QStringList Texts(const RealBoxes& boxes) {
        QStringList t;
        for (const RealBoxes::Seen& s : boxes.seen) {
            t << s.text;
        }
        return t;
    }
    // No file below the folder, partial or hidden.
    static void VerifyNoFiles(const std::string& folder) {
        // Paths are gathered rather than failing on the first, so the failure message lists every
        // file left. Directories themselves do not count.
        std::string names;
        for (const auto& e : fs::recursive_directory_iterator(folder)) {
            if (!e.is_directory()) {
                names += e.path().string() + "\n";
            }
        }
        QVERIFY2(names.empty(), names.c_str());
    }
    static void VerifyNoToolLeft() {
        const std::vector<ProcessEntry> left = Survivors(DescendantsOf(::getpid()), 5000);
        QVERIFY2(left.empty(), Describe(left).c_str());
    }
    void SkipUnless(bool joinerEdition) {
        if (joiner != joinerEdition) {
            QSKIP(joinerEdition ? "the joiner edition's" : "the converter edition's");
        }
    }

private slots:
    void initTestCase() {
        // One source serves both editions; the program's name, read at run time, tells which one
        // this is and so which button starts a batch.
        joiner = std::strstr(zorado_app_name(), "Dizid Odarez") != nullptr;
        // Set in the process environment, so the tools started later inherit these private folders
        // as well as the window.
        qputenv("XDG_RUNTIME_DIR", QByteArray::fromStdString(runtime.path()));
        qputenv("TMPDIR", QByteArray::fromStdString(temp.path()));
        for (const char* tool : {"rav", "dvdimage", "vcdimage"}) {
            fs::create_symlink(std::string(PROGRAM_DIR "/") + tool, program / tool);
        }
        // The name given here is the title that the closing box of a stopped batch is later
        // compared with.
        QVERIFY(w.Load("Real Prompts Test", temp / "db.bin", media.path()));
        // Long enough that the encoder still runs when the user clicks.
        QVERIFY(MakeClip(media / "long.avi",
                         {.seconds = 30, .width = 320, .height = 240, .extra = {"-c:v", "mpeg4"}}));
        QVERIFY(MakeClip(media / "short.avi",
                         {.seconds = 1, .width = 320, .height = 240, .extra = {"-c:v", "mpeg4"}}));
        // dvdauthor stands still, so the user's Stop meets the authoring step for sure.
        WriteFile(bin / "dvdauthor", "#!/bin/sh\nexec sleep 600\n");
        // A PATH lookup passes over a file that is not executable. The script's exec replaces the
        // shell with sleep, so the running process is listed as "sleep", not "dvdauthor".
        fs::permissions(bin / "dvdauthor", fs::perms::owner_all);
        savedPath = qgetenv("PATH");
    }
    void cleanup() {
        // The window goes first, taking its pending watch timers with it, before the environment
        // changes and the processes are killed.
        dlg.reset();
        qputenv("PATH", savedPath);
        // A test that failed midway may leave tools running; they would show up as descendants in
        // the next test's checks.
        for (const ProcessEntry& p : DescendantsOf(::getpid())) {
            ::kill(p.pid, SIGKILL);
        }
    }

    void stopThenOkEndsTheConversionAndLeavesNothing() {
        SkipUnless(false);
        TempDir out;
        Open(out.path(), "generic-mp4h264", {"long.avi", "short.avi"});
        RealBoxes boxes;
        // Answers are used in the order queued, and both boxes appear inside Convert(), so they
        // have to be queued before it.
        boxes.Queue(Press::Ok);  // "Are you sure?"
        boxes.Queue(Press::Ok);  // "Aborted by user!"
        bool clicked = false;
        WhenRunning("ffmpeg", [&] {
            clicked = true;
            ClickStop();
        });
        Convert();
        // Tells a batch that was really interrupted from one in which ffmpeg was never seen and
        // Stop never pressed.
        QVERIFY(clicked);
        QCOMPARE(Texts(boxes), (QStringList{"\n  Are you sure?         \n\n",
                                            "\n      Aborted by user!      \n"}));
        QCOMPARE(boxes.seen[0].title, QString("Warning"));
        QCOMPARE(boxes.seen[1].title, QString("Real Prompts Test"));
        // The stop hits the first clip: its row ends as "Abortive", and the second, never started,
        // keeps "--".
        QCOMPARE(w.Statuses(), (QStringList{"Abortive", "--"}));
        VerifyNoToolLeft();
        VerifyNoFiles(out.path());
    }

    // Cancel (clicked, or the box closed) lets the batch go on; a refused command's box goes
    // with Escape.
    void stopThenCancelLetsTheBatchGoOn_data() {
        QTest::addColumn<Press>("answer");
        QTest::newRow("Cancel clicked") << Press::Cancel;
        QTest::newRow("Escape") << Press::Escape;
    }
    void stopThenCancelLetsTheBatchGoOn() {
        SkipUnless(false);
        QFETCH(Press, answer);
        TempDir out;
        Open(out.path(), "generic-mp4h264", {"long.avi", "short.avi"});
        RealBoxes boxes;
        boxes.Queue(answer);         // "Are you sure?"
        boxes.Queue(Press::Escape);  // the refusal
        boxes.Queue(Press::Ok);      // "Mission accomplished!"
        WhenRunning("ffmpeg", [&] {
            ClickStop();
            // Pressed in the same timer call, after the stop was declined. The batch is still on,
            // so the command is refused instead of asking whether to remove the files; both rows
            // must survive to reach "OK" below.
            QTest::mouseClick(Button("Side Remove All"), Qt::LeftButton);
        });
        Convert();
        QCOMPARE(Texts(boxes), (QStringList{"\n  Are you sure?         \n\n",
                                            "Converting, don't allow this operation!",
                                            "Mission accomplished!      "}));
        QCOMPARE(w.Statuses(), (QStringList{"OK", "OK"}));
        QVERIFY(fs::exists(out / "long.mp4") && fs::exists(out / "short.mp4"));
        // The full length shows that the declined stop did not cut the encoding short: 29.8
        // seconds would pass, 29.4 would not.
        QVERIFY(std::abs(Probe(out / "long.mp4").duration - 30) < 0.5);
    }

    // The free-space question of a disc image: No starts nothing, Yes runs the batch.
    void theSpaceQuestionDecidesWhetherTheBatchRuns() {
        SkipUnless(false);
        TempDir out;
        Open(out.path(), "disc-dvdimg", {"short.avi"});
        // Marked as lasting weeks: more than the disk holds as a DVD image.
        dlg->rows()->item(0)->endTime = 90000000;
        // The end time was written straight into the item, behind the model's back, so the row's
        // change and the new totals have to be announced by hand.
        dlg->rows()->ItemChanged(0);
        dlg->UpdateTotals();
        // No comes first because its check needs a row that still shows "--"; a run after Yes
        // would change that status.
        for (Press answer : {Press::No, Press::Yes}) {
            RealBoxes boxes;
            boxes.Queue(answer);
            // After No this answer stays unused, which is why the loop does not check
            // boxes.Done().
            boxes.Queue(Press::Escape);  // whatever the run may end with
            Convert();
            QVERIFY(!boxes.seen.empty());
            QVERIFY2(boxes.seen[0].text.startsWith("There is not enough free space on dirive "),
                     qPrintable(boxes.seen[0].text));
            // No: nothing else is asked and the row was never run.
            QCOMPARE(boxes.seen.size() == 1 && w.Statuses() == QStringList{"--"},
                     answer == Press::No);
        }
        VerifyNoToolLeft();
    }

    // A disc image into a folder whose temp folder another conversion holds: the real box names
    // it, OK ends the matter, and the other conversion's piece is left as it was.
    void aTempFolderInUseIsRefusedInTheWindowsOwnBox() {
        SkipUnless(false);
        TempDir out;
        // Keeps its trailing slash, since the expected text of the box is built from this exact
        // string.
        const std::string tempFolder = out / "__tempFolder__/";
        fs::create_directory(tempFolder);
        WriteFile(tempFolder + "001.vob", "the other conversion's piece");
        Open(out.path(), "disc-dvdimg", {"short.avi"});
        FolderLock other;
        // The lock is taken on the output folder, although the box names the temp folder inside
        // it. A separate FolderLock object in this same process is enough to stand for another
        // conversion.
        QCOMPARE(other.Acquire(out.path()), FolderLock::Result::Acquired);
        RealBoxes boxes;
        boxes.Queue(Press::Ok);
        Convert();
        QVERIFY(boxes.Done());
        QCOMPARE(Texts(boxes),
                 QStringList{QString::fromStdString(TempFolderInUseText(tempFolder))});
        QCOMPARE(w.Statuses(), QStringList{"--"});
        QCOMPARE(ReadFile(tempFolder + "001.vob"), std::string("the other conversion's piece"));
        VerifyNoToolLeft();
    }

    // Stop and OK while dvdimage authors end it and its helper; no disc folder stays.
    void stopThenOkDuringDvdAuthoring() {
        SkipUnless(false);
        TempDir out;
        // Placed in front, so the script that only sleeps is found before an installed dvdauthor.
        qputenv("PATH", QByteArray::fromStdString(bin.path()) + ":" + savedPath);
        w.globals.settings.DiscLabel = "MyDisc";
        Open(out.path(), "disc-dvdimg", {"short.avi"});
        RealBoxes boxes;
        boxes.Queue(Press::Ok);  // "Are you sure?"
        boxes.Queue(Press::Ok);  // "Aborted by user!"
        bool clicked = false;
        // Seeing sleep means that the clip has been converted and the authoring step has begun,
        // which is why the row can be "OK" although the batch was aborted.
        WhenRunning("sleep", [&] {
            clicked = true;
            ClickStop();
        });
        Convert();
        QVERIFY(clicked);
        QCOMPARE(Texts(boxes), (QStringList{"\n  Are you sure?         \n\n",
                                            "\n      Aborted by user!      \n"}));
        QCOMPARE(w.Statuses(), QStringList{"OK"});  // the conversion itself went well
        VerifyNoToolLeft();
        VerifyNoFiles(out.path());
    }

    // The joiner's counterpart of the stopped conversion. Both clips go into one join, yet the
    // statuses stay per row: the clip being worked on is "Abortive" and the one not reached keeps
    // "--".
    void stopThenOkEndsAJoin() {
        SkipUnless(true);
        TempDir out;
        Open(out.path(), "generic-mp4h264", {"long.avi", "short.avi"});
        RealBoxes boxes;
        boxes.Queue(Press::Ok);
        boxes.Queue(Press::Ok);
        bool clicked = false;
        WhenRunning("ffmpeg", [&] {
            clicked = true;
            ClickStop();
        });
        Convert();
        QVERIFY(clicked);
        QCOMPARE(Texts(boxes), (QStringList{"\n  Are you sure?         \n\n",
                                            "\n      Aborted by user!      \n"}));
        QCOMPARE(w.Statuses(), (QStringList{"Abortive", "--"}));
        VerifyNoToolLeft();
        VerifyNoFiles(out.path());
    }

    // The second column is the number of rows expected afterwards out of the two added: OK leaves
    // 0, while Cancel and closing the box both leave 2.
    void removeAllAsksAndObeys_data() {
        QTest::addColumn<Press>("answer");
        QTest::addColumn<int>("left");
        QTest::newRow("OK") << Press::Ok << 0;
        QTest::newRow("Cancel") << Press::Cancel << 2;
        QTest::newRow("closed") << Press::Close << 2;
    }
    void removeAllAsksAndObeys() {
        QFETCH(Press, answer);
        QFETCH(int, left);
        TempDir out;
        Open(out.path(), "generic-mp4h264", {"short.avi", "short.avi"});
        RealBoxes boxes;
        boxes.Queue(answer);
        QTest::mouseClick(Button("Side Remove All"), Qt::LeftButton);
        QVERIFY(boxes.Done());
        QCOMPARE(Texts(boxes), QStringList{"Remove all source files?   "});
        QCOMPARE(dlg->rows()->rowCount(), left);
    }

    // A typed output folder that is not there: No keeps the chooser open, Yes makes it.
    void aMissingOutputFolderIsMadeOnlyOnYes() {
        TempDir out;
        Open(out.path(), "generic-mp4h264", {"short.avi"});
        // Two levels are missing, so Yes has to create the parent "new" as well. The path has no
        // trailing slash here; the window's output box shows it with one.
        const std::string wanted = fs::path(out / "new/folder").lexically_normal().string();
        // No has to come first: once Yes has created the folder, the question would not be asked
        // again.
        for (Press answer : {Press::No, Press::Yes}) {
            RealBoxes boxes;
            boxes.Queue(answer);
            bool stillOpen = false;
            // Set up before the click on Change, because that click does not return until the
            // chooser has closed.
            WhenOpen<CFolderBrowser>("CFolderBrowser", [&](CFolderBrowser* b) {
                b->findChild<QLineEdit*>("fileNameEdit")->setText(QString::fromStdString(wanted));
                QTest::keyClick(b->findChild<QLineEdit*>("fileNameEdit"), Qt::Key_Return);
                // The key press returns after the question has been answered, so visibility now
                // tells whether the chooser accepted the path or stayed open.
                stillOpen = b->isVisible();
                if (stillOpen) {
                    // After No the chooser would wait on for the user, and the click on Change
                    // would never return.
                    b->reject();
                }
            });
            QTest::mouseClick(Button<QPushButton>("Change"), Qt::LeftButton);
            QCOMPARE(boxes.seen.size(), size_t(1));
            QCOMPARE(boxes.seen[0].text, QString::fromStdString("The folder:\n\n" + wanted +
                                                                "\n\ndoes not exist. Do you want "
                                                                "the folder to be created?"));
            QCOMPARE(stillOpen, answer == Press::No);
            QCOMPARE(fs::is_directory(wanted), answer == Press::Yes);
        }
        QCOMPARE(dlg->outputFolderBox()->text(), QString::fromStdString(wanted + "/"));
    }
};

// Supplies main() with a QApplication. The .moc include below is needed because the Q_OBJECT class
// is defined in a source file, not in a header.
QTEST_MAIN(RealPromptsWindowTest)
#include "RealPromptsWindowTest.moc"
