/*
 * Runs the whole application object with its real window and checks how it starts, ends and
 * refuses a second start. Each test arms a polling timer through WhenShown and then calls Run,
 * which blocks until the application ends, so the callback acts from inside that event loop and
 * the checks follow once Run returns. The tests share one program folder, and the AppName in its
 * app.ini gives both the window title and the name under which a second start is refused.
 */
#include <signal.h>

#include <QApplication>
#include <QMessageBox>
#include <QPushButton>
#include <QTimer>
#include <QtTest>
#include <filesystem>
#include <functional>
#include <memory>

#include "platform/InstanceLock.h"
#include "support/TempDir.h"
#include "ui/CConverterApp.h"
#include "ui/CConverterDlg.h"

namespace {

// Runs fn on the first visible top-level widget of type T once it appears; the watch ends with
// the returned timer.
template <typename T>
std::unique_ptr<QTimer> WhenShown(std::function<void(T*)> fn) {
    auto timer = std::make_unique<QTimer>();
    // The lambda keeps the raw pointer because the unique_ptr itself goes to the caller.
    // Destroying the timer also ends the connection, so the pointer is valid whenever the lambda
    // runs.
    QObject::connect(timer.get(), &QTimer::timeout, [t = timer.get(), fn] {
        for (QWidget* w : QApplication::topLevelWidgets()) {
            if (auto* widget = qobject_cast<T*>(w); widget != nullptr && widget->isVisible()) {
                // Stopped before fn runs: fn may open a message box with its own event loop, where
                // a live timer would tick again and call fn a second time.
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

class StartupWindowTest : public QObject {
    Q_OBJECT

    TempDir program, runtime, temp;

private slots:
    void initTestCase() {
        qputenv("XDG_RUNTIME_DIR", QByteArray::fromStdString(runtime.path()));
        qputenv("TMPDIR", QByteArray::fromStdString(temp.path()));
        std::filesystem::copy_file(PROGRAM_DIR "/dsp_data.dll", program / "dsp_data.dll");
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
        // Removed first, so that finding it after Run proves this run wrote it and not the
        // previous data row.
        std::filesystem::remove(program / "ruroroze.dll");
        bool boxClosed = false;
        const auto watch = WhenShown<CConverterDlg>([&](CConverterDlg* dlg) {
            // The signal comes 50 ms later, out of the event loop that the box below runs, so it
            // arrives while information() is still waiting. boxClosed turns true only if that call
            // returns.
            QTimer::singleShot(50, [signal] { ::raise(signal); });
            QMessageBox::information(dlg, "Window Test", "waiting for an answer");
            boxClosed = true;
        });
        const int code = CConverterApp({program.path(), false}).Run();
        QCOMPARE(code, 0);
        QVERIFY(boxClosed);
        QVERIFY(std::filesystem::exists(program / "ruroroze.dll"));
        for (const auto& e : std::filesystem::directory_iterator(runtime.path())) {
            const std::string name = e.path().filename().string();
            QVERIFY2(name.rfind("port-", 0) != 0 && name.rfind("files-", 0) != 0, name.c_str());
        }
        // is_empty throws for a missing path, so the folder itself has to remain, with nothing in
        // it. The space of the application name appears as %20.
        QVERIFY(std::filesystem::is_empty(runtime / "temp-Window%20Test"));
    }

    void mainWindowIsTitledAndClosesThroughItsCloseBox() {
        QString title;
        bool closed = false;
        const auto watch = WhenShown<CConverterDlg>([&](CConverterDlg* dlg) {
            title = dlg->windowTitle();
            closed = dlg->close();
        });
        const int code = CConverterApp({program.path(), false}).Run();
        QCOMPARE(code, 0);
        QVERIFY(closed);
        QCOMPARE(title, QString("Window Test"));
    }

    void secondInstanceShowsTheRefusalInARealMessageBox() {
        // Holds the name until the test ends, so Run finds it taken although both sides live in
        // one process.
        InstanceLock first;
        QCOMPARE(first.Acquire("Window Test"), InstanceLock::Result::Acquired);
        QString text, title;
        bool sawMainWindow = false;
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
        QCOMPARE(CConverterApp({program.path(), false}).Run(), 0);
        QCOMPARE(text, QString("The program had already launched! "));
        QCOMPARE(title, QString("Window Test"));
        QVERIFY(!sawMainWindow);
    }
};

QTEST_MAIN(StartupWindowTest)
#include "StartupWindowTest.moc"
