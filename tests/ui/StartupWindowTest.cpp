/*
 * Runs the whole application object inside the test process and checks how it starts, refuses to
 * start and ends, and what it leaves on disk. Run() blocks until the program is over, so each test
 * first sets up a WhenShown watch whose callback acts on the window or box from within the event
 * loop. Results are carried out of the callbacks in local variables and compared after Run()
 * returns. The reporting of start-up failures is tested apart from Run(), once with a recording
 * prompter and once with a real message box.
 */
#include <signal.h>

#include <QApplication>
#include <QElapsedTimer>
#include <QMessageBox>
#include <QPushButton>
#include <QTimer>
#include <QtTest>
#include <filesystem>
#include <functional>
#include <memory>
#include <sstream>

#include "engine/EngineRunner.h"
#include "platform/InstanceLock.h"
#include "platform/SharedMemory.h"
#include "support/FakePrompter.h"
#include "support/Processes.h"
#include "support/TempDir.h"
#include "ui/CConverterApp.h"
#include "ui/CConverterDlg.h"
#include "ui/QtPrompter.h"
#include "ui/SourceRowsModel.h"

namespace {

// Runs fn on the first visible top-level widget of type T once it appears; the watch ends with
// the returned timer.
template <typename T>
std::unique_ptr<QTimer> WhenShown(std::function<void(T*)> fn) {
    // The caller has to keep the returned timer in a variable: dropping it destroys the timer and
    // ends the watch at once.
    auto timer = std::make_unique<QTimer>();
    // The lambda holds a raw pointer because ownership goes to the caller; the connection dies
    // with the timer, so the pointer cannot outlive it.
    QObject::connect(timer.get(), &QTimer::timeout, [t = timer.get(), fn] {
        for (QWidget* w : QApplication::topLevelWidgets()) {
            if (auto* widget = qobject_cast<T*>(w); widget != nullptr && widget->isVisible()) {
                // Stopped before fn runs, because fn may block in an event loop of its own, as the
                // waiting message box below does, and would otherwise be entered again.
                t->stop();
                fn(widget);
                return;
            }
        }
    });
    timer->start(10);
    return timer;
}

}  // namespace

// The three folders are shared by all tests, so a settings file saved by one is still there for
// the next.
class StartupWindowTest : public QObject {
    Q_OBJECT

    TempDir program, runtime, temp;

private slots:
    void initTestCase() {
        qputenv("XDG_RUNTIME_DIR", QByteArray::fromStdString(runtime.path()));
        qputenv("TMPDIR", QByteArray::fromStdString(temp.path()));
        std::filesystem::copy_file(PROGRAM_DIR "/dsp_data.dll", program / "dsp_data.dll");
        // This name comes back in several checks: as the window and box title, as the name of the
        // instance lock, and with its space written as %20 in the temp folder's name.
        WriteFile(program / "app.ini", "[main]\nAppName=Window Test\n");
    }

    // A logout (SIGHUP) or a kill (SIGTERM) used to end the window on the spot, its block and
    // sockets left behind; it now ends as Exit does, even while a box waits for an answer.
    void termAndHangUpEndTheWindowAsExitDoes_data() {
        QTest::addColumn<int>("signal");
        QTest::newRow("SIGTERM") << SIGTERM;
        QTest::newRow("SIGHUP") << SIGHUP;
    }
    void termAndHangUpEndTheWindowAsExitDoes() {
        QFETCH(int, signal);
        // Removed so that finding it after the run proves that this exit saved the settings.
        std::filesystem::remove(program / "ruroroze.dll");
        bool boxClosed = false;
        const auto watch = WhenShown<CConverterDlg>([&](CConverterDlg* dlg) {
            // Scheduled before the box opens, because the next call blocks; the signal then
            // arrives while the box's event loop is running.
            QTimer::singleShot(50, [signal] { ::raise(signal); });
            QMessageBox::information(dlg, "Window Test", "waiting for an answer");
            // Reached only when the box has closed. Nobody clicks it, so it is the signal that
            // must have ended it.
            boxClosed = true;
        });
        const int code = CConverterApp({program.path(), false}).Run();
        QCOMPARE(code, 0);
        QVERIFY(boxClosed);
        QVERIFY(std::filesystem::exists(program / "ruroroze.dll"));
        for (const auto& e : std::filesystem::directory_iterator(runtime.path())) {
            const std::string name = e.path().filename().string();
            // rfind with position 0 tests for a prefix only: "port-1" gives 0 and fails the check,
            // while "report-1" is not matched.
            QVERIFY2(name.rfind("port-", 0) != 0 && name.rfind("files-", 0) != 0, name.c_str());
        }
        // The folder itself may stay, but nothing may be left in it.
        QVERIFY(std::filesystem::is_empty(runtime / "temp-Window%20Test"));
    }

    // A logout or a kill in the middle of a batch: the running tool is asked to stop and obeys
    // within the grace period, the choices are saved, and neither block, sockets nor the
    // instance's temp folder stay behind.
    void termDuringABatchStopsTheToolAndEndsAsExitDoes() {
        namespace fs = std::filesystem;
        TempDir out;
        // Both engine names lead to the same fake tool, so no real conversion runs whichever of
        // the two is started.
        for (const char* engine : {"rav", "dede"}) {
            fs::create_symlink(FAKE_TOOL, program / engine);
        }
        WriteFile(program / "ruroroze.dll", "[main]\nOutputFolder=" + out.path() + "\n");
        qputenv("FAKE_TOOL_OPTIONS",
                QByteArray::fromStdString("-wait-abort -record " + out / "runs"));
        QString status;
        // The starting values are the failing ones, as is the -1 for the time below, so a callback
        // that never ran cannot pass for success.
        bool wasBusy = false, toolLeft = true;
        QElapsedTimer sinceSignal;
        qint64 stopped = -1;
        const auto watch = WhenShown<CConverterDlg>([&](CConverterDlg* dlg) {
            // The row is built by hand and appended to the model; a.avi is never created, as only
            // the fake tool is given the work.
            SourceItem item;
            item.path = out / "a.avi";
            item.duration = item.endTime = 10;
            dlg->rows()->Append(item);
            // OnConvert() below blocks until the batch has ended, so the signal has to come from a
            // timer prepared before it.
            auto* atWork = new QTimer(dlg);
            connect(atWork, &QTimer::timeout, [&, atWork, dlg] {
                // Being busy is not enough: the batch may not have started its tool yet. The
                // record file shows that the tool is running and can be asked to stop.
                if (dlg->busy() && fs::exists(out / "runs")) {
                    atWork->stop();
                    wasBusy = true;
                    sinceSignal.start();
                    ::raise(SIGTERM);
                }
            });
            atWork->start(10);
            // Bounds the test should the tool never be told.
            QTimer::singleShot(30000, dlg, [] {
                for (const ProcessEntry& p : DescendantsOf(::getpid())) {
                    ::kill(p.pid, SIGKILL);
                }
            });
            dlg->OnConvert();
            // Read straight after the batch returns, so it measures from the signal to the end of
            // the batch and not the rest of the shutdown.
            stopped = sinceSignal.elapsed();
            // Taken here, while the window and its rows still exist; after Run() there is nothing
            // left to ask.
            status = dlg->rows()->Status(0);
            toolLeft = !DescendantsOf(::getpid()).empty();
        });
        const int code = CConverterApp({program.path(), false}).Run();
        // The environment and the links are put back before the first check, because a failing
        // check returns at once and would leave them to the following tests.
        qunsetenv("FAKE_TOOL_OPTIONS");
        for (const char* engine : {"rav", "dede"}) {
            fs::remove(program / engine);
        }
        QCOMPARE(code, 0);
        QVERIFY(wasBusy);
        QCOMPARE(status, QString("Abortive"));
        QVERIFY(!toolLeft);
        // Obeyed the request: no end by force after the grace period.
        QVERIFY2(stopped >= 0 && stopped < EngineRunner::kStopGrace.count(),
                 std::to_string(stopped).c_str());
        // The file written above held only OutputFolder, so an OutputFormat entry can only come
        // from the save on exit.
        QVERIFY(ReadFile(program / "ruroroze.dll").find("OutputFormat=") != std::string::npos);
        for (const auto& e : fs::directory_iterator(runtime.path())) {
            const std::string name = e.path().filename().string();
            QVERIFY2(name.rfind("port-", 0) != 0 && name.rfind("files-", 0) != 0, name.c_str());
        }
        QVERIFY(fs::is_empty(runtime / "temp-Window%20Test"));
        const std::string any = SharedMemory::SystemName("");
        // Drops the leading slash and keeps everything up to and including the last dash: from
        // "/ab-" the dash is at 3, and three characters from position 1 give "ab-". Shared memory
        // shows up in /dev/shm without that slash.
        const std::string blocks = any.substr(1, any.rfind('-'));
        for (const auto& e : fs::directory_iterator("/dev/shm")) {
            const std::string name = e.path().filename().string();
            QVERIFY2(name.rfind(blocks, 0) != 0, name.c_str());
        }
    }

    // A start-up that failed told only standard output, which a user who started the program
    // from a desktop menu never sees: where windows are seen, a box says it too.
    void aStartupFailureIsShownInABoxWhereWindowsAreSeen_data() {
        QTest::addColumn<QString>("platform");
        QTest::addColumn<int>("code");
        QTest::addColumn<QString>("failure");
        QTest::addColumn<bool>("box");
        // A box is expected only when three things meet: a platform with visible windows, a
        // non-zero code and a text to show. The last two rows each take one of them away on xcb.
        const QString failure = "cannot open in-file.\n/opt/c/dsp_data.dll: Is a directory\n";
        QTest::newRow("X11") << "xcb" << 1 << failure << true;
        QTest::newRow("Wayland") << "wayland" << 1 << failure << true;
        QTest::newRow("a framebuffer") << "linuxfb" << 1 << failure << true;
        QTest::newRow("no screen") << "offscreen" << 1 << failure << false;
        QTest::newRow("a minimal one") << "minimal" << 1 << failure << false;
        QTest::newRow("a start that ended well") << "xcb" << 0 << QString() << false;
        QTest::newRow("a failure already told") << "xcb" << 1 << QString() << false;
    }
    void aStartupFailureIsShownInABoxWhereWindowsAreSeen() {
        QFETCH(QString, platform);
        QFETCH(int, code);
        QFETCH(QString, failure);
        QFETCH(bool, box);
        QCOMPARE(ShowsWindows(platform), platform != "offscreen" && platform != "minimal");
        // The empty title stands for a failure that came before a name was known to the caller;
        // the box then falls back to "converter".
        for (const std::string title : {"Window Test", ""}) {
            FakePrompter prompter;
            std::ostringstream out;
            ReportStartupFailure(failure.toStdString(), code, platform, title, prompter, out);
            // The text goes to the stream in every row, whether or not a box is shown as well.
            QCOMPARE(out.str(), failure.toStdString());
            QCOMPARE(prompter.shown.size(), box ? 1u : 0u);
            if (box) {
                QCOMPARE(prompter.shown[0].text, failure.toStdString());
                QCOMPARE(prompter.shown[0].title, title.empty() ? "converter" : title);
                QCOMPARE(prompter.shown[0].buttons, Prompter::Buttons::Ok);
                QCOMPARE(prompter.shown[0].icon, Prompter::Icon::Error);
            }
        }
    }

    // The box itself, as a desktop shows it: drawn here without a screen.
    void theStartupFailureBoxIsARealErrorBox() {
        QString text, title;
        QMessageBox::Icon icon = QMessageBox::NoIcon;
        // The real box blocks ReportStartupFailure until it is answered, so the watch reads it and
        // presses OK. The platform is just an argument there, so "xcb" brings up the box whatever
        // the test itself runs on.
        const auto watch = WhenShown<QMessageBox>([&](QMessageBox* b) {
            text = b->text();
            title = b->windowTitle();
            icon = b->icon();
            QCOMPARE(b->buttons().size(), 1);
            b->button(QMessageBox::Ok)->click();
        });
        QtPrompter prompter;
        std::ostringstream out;
        ReportStartupFailure("cannot open in-file.\n", 1, "xcb", "Window Test", prompter, out);
        QCOMPARE(text, QString("cannot open in-file.\n"));
        QCOMPARE(title, QString("Window Test"));
        QCOMPARE(icon, QMessageBox::Critical);
    }

    void mainWindowIsTitledAndClosesThroughItsCloseBox() {
        QString title;
        bool closed = false;
        const auto watch = WhenShown<CConverterDlg>([&](CConverterDlg* dlg) {
            title = dlg->windowTitle();
            // close() returns whether the window accepted it, so a refused close is caught as well
            // as a wrong title.
            closed = dlg->close();
        });
        const int code = CConverterApp({program.path(), false}).Run();
        QCOMPARE(code, 0);
        QVERIFY(closed);
        QCOMPARE(title, QString("Window Test"));
    }

    void secondInstanceShowsTheRefusalInARealMessageBox() {
        // Held for the whole test under the name from app.ini, so the application started below
        // finds its place taken.
        InstanceLock first;
        QCOMPARE(first.Acquire("Window Test"), InstanceLock::Result::Acquired);
        QString text, title;
        bool sawMainWindow = false;
        // Must not fire. Should the main window open after all, closing it lets Run() return and
        // the test fail instead of hanging.
        const auto watchMain = WhenShown<CConverterDlg>([&](CConverterDlg* dlg) {
            sawMainWindow = true;
            dlg->close();
        });
        const auto watchBox = WhenShown<QMessageBox>([&](QMessageBox* box) {
            text = box->text();
            title = box->windowTitle();
            QCOMPARE(box->buttons().size(), 1);
            box->button(QMessageBox::Ok)->click();
        });
        // A refused second start still ends with code 0, so only the box and the absent main
        // window tell it from a normal run.
        QCOMPARE(CConverterApp({program.path(), false}).Run(), 0);
        QCOMPARE(text, QString("The program had already launched! "));
        QCOMPARE(title, QString("Window Test"));
        QVERIFY(!sawMainWindow);
    }
};

QTEST_MAIN(StartupWindowTest)
#include "StartupWindowTest.moc"
