/*
 * Clicks through the settings dialog and the shutdown countdown and reads back the variables and
 * callbacks handed to them. The settings dialog works on an AppSettings and a separate
 * autoShutdown number, which OK writes and Cancel leaves alone. The countdown gets its timer and
 * its power-off function from outside, so a test can fire ticks by hand and count calls: thirty
 * ticks pass without one, and the next makes it. Tests of the modal RunShutdownCountdown() queue
 * their clicks with a zero-delay timer first, because that call returns only when the dialog has
 * closed.
 */
#include <QAbstractItemView>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QGroupBox>
#include <QLabel>
#include <QPushButton>
#include <QTimer>
#include <QtTest>

#include "app/AppGlobals.h"
#include "profiles/SettingsStore.h"
#include "support/TempDir.h"
#include "ui/CSettingsDlg.h"
#include "ui/CShutdownDlg.h"

namespace {

// Ticks only when the test says so.
class FakeTimer : public RepeatingTimer {
public:
    // Fire() obeys this flag, and tests read it to see that a closed dialog has stopped its timer.
    bool running = false;
    // Only recorded for the test to compare; no time passes here.
    int interval = 0;
    std::function<void()> tick;
    // A second Start() replaces the callback, so one timer can serve several dialogs in turn.
    void Start(int intervalMs, std::function<void()> onTick) override {
        interval = intervalMs;
        tick = std::move(onTick);
        running = true;
    }
    // The callback is kept and only the flag drops. Stop() can be called from within tick(), and
    // clearing the function there would destroy it while it runs.
    void Stop() override { running = false; }
    void Fire(int times = 1) {
        // The flag is looked at before every tick, so a dialog that stops the timer in one tick
        // gets none of the rest.
        for (int i = 0; i < times && running; ++i) {
            tick();
        }
    }
};

// Stands in for the power-off command: it only counts.
struct PowerOffRecorder {
    int calls = 0;
    // The function holds a pointer to this recorder, so the recorder has to outlive the dialog;
    // the tests declare it first.
    std::function<void()> fn() {
        return [this] { ++calls; };
    }
};

QStringList Entries(const QComboBox* c) {
    QStringList out;
    for (int i = 0; i < c->count(); ++i) {
        out << c->itemText(i);
    }
    return out;
}

// Picks a row as a user does, by opening the list and clicking in it, so that the combo's own
// signals and closing are part of the test.
void Choose(QComboBox* combo, int row) {
    combo->showPopup();
    QAbstractItemView* view = combo->view();
    // The list may need some turns of the event loop to appear and to go away, hence the waiting
    // checks here and after the click.
    QTRY_VERIFY(view->isVisible());
    // visualRect() gives viewport coordinates, so the click must go to the viewport and not to the
    // view.
    QTest::mouseClick(view->viewport(), Qt::LeftButton, {},
                      view->visualRect(view->model()->index(row, 0)).center());
    QTRY_VERIFY(!view->isVisible());
    QCOMPARE(combo->currentIndex(), row);
}

// Finds the button box by type alone, which relies on the dialog having just one.
void Press(QDialog& dlg, QDialogButtonBox::StandardButton which) {
    QTest::mouseClick(dlg.findChild<QDialogButtonBox*>()->button(which), Qt::LeftButton);
}

// QCOMPARE wants the same type on both sides, so literals are turned into a QString.
QString Text(const char* s) {
    return QString::fromLatin1(s);
}

}  // namespace

class SettingsShutdownDlgTest : public QObject {
    Q_OBJECT

private slots:
    void theSettingsDialogShowsAndStoresItsThreeValues() {
        AppSettings settings;
        // The two start values differ from each other and from the default 0, so swapped or unread
        // settings would show.
        settings.DecodeEngine = 1;
        settings.CPUUsage = 2;
        int autoShutdown = 0;
        CSettingsDlg dlg(nullptr, settings, autoShutdown);
        dlg.show();
        QCOMPARE(dlg.windowTitle(), Text("Settings"));
        QCOMPARE(Entries(dlg.decodeEngineCombo()),
                 (QStringList{"Auto", "Build-in Decoder", "Windows Direct Show"}));
        QCOMPARE(Entries(dlg.cpuUsageCombo()),
                 (QStringList{"100% CPU Usage, 100% Conversion Speed",
                              "About 85% CPU Usage,  85% Conversion Speed",
                              "About 70% CPU Usage,  70% Conversion Speed"}));
        QCOMPARE(dlg.shutdownCheck()->text(),
                 Text("Automatically shutdown the computer when  mission finished. "));
        QVERIFY(dlg.findChild<QGroupBox*>()->isAncestorOf(dlg.shutdownCheck()));
        QCOMPARE(dlg.decodeEngineCombo()->currentIndex(), 1);
        QCOMPARE(dlg.cpuUsageCombo()->currentIndex(), 2);
        QVERIFY(!dlg.shutdownCheck()->isChecked());

        // Each value changes: the decoder from 1 to 2, the CPU usage from 2 to 0 and the shutdown
        // from 0 to 1.
        Choose(dlg.decodeEngineCombo(), 2);
        Choose(dlg.cpuUsageCombo(), 0);
        QTest::mouseClick(dlg.shutdownCheck(), Qt::LeftButton);
        Press(dlg, QDialogButtonBox::Ok);
        QCOMPARE(settings.DecodeEngine, 2);
        QCOMPARE(settings.CPUUsage, 0);
        QCOMPARE(autoShutdown, 1);

        // A second dialog on the stored values shows that the tick is read back, and that taking
        // it away stores 0 again.
        CSettingsDlg again(nullptr, settings, autoShutdown);
        again.show();
        QVERIFY(again.shutdownCheck()->isChecked());
        QTest::mouseClick(again.shutdownCheck(), Qt::LeftButton);
        Press(again, QDialogButtonBox::Ok);
        QCOMPARE(autoShutdown, 0);
    }

    void cancelChangesNothing() {
        AppSettings settings;
        // Starts at 1, so the click below would turn it to 0 if Cancel let it through.
        int autoShutdown = 1;
        CSettingsDlg dlg(nullptr, settings, autoShutdown);
        dlg.show();
        Choose(dlg.decodeEngineCombo(), 2);
        Choose(dlg.cpuUsageCombo(), 1);
        QTest::mouseClick(dlg.shutdownCheck(), Qt::LeftButton);
        Press(dlg, QDialogButtonBox::Cancel);
        QCOMPARE(settings.DecodeEngine, 0);
        QCOMPARE(settings.CPUUsage, 0);
        QCOMPARE(autoShutdown, 1);
    }

    void valuesOutsideTheListsShowNoSelectionAndOkKeepsThem() {
        // The lists have rows 0 to 2. So 3 is the first value past the end, -1 is what a combo
        // itself reports for no selection, and 250 lies far outside.
        for (int stored : {3, -1, 250}) {
            AppSettings settings;
            settings.DecodeEngine = stored;
            settings.CPUUsage = stored;
            int autoShutdown = 0;
            CSettingsDlg dlg(nullptr, settings, autoShutdown);
            dlg.show();
            QCOMPARE(dlg.decodeEngineCombo()->currentIndex(), -1);
            QCOMPARE(dlg.cpuUsageCombo()->currentIndex(), -1);
            // With nothing selected the combos report -1, and OK must not store that: a 250 has to
            // stay 250.
            Press(dlg, QDialogButtonBox::Ok);
            QCOMPARE(settings.DecodeEngine, stored);
            QCOMPARE(settings.CPUUsage, stored);
        }
    }

    void theShutdownChoiceIsNeverSaved() {
        TempDir dir;
        AppGlobals globals;
        CSettingsDlg dlg(nullptr, globals.settings, globals.autoShutdown);
        dlg.show();
        Choose(dlg.decodeEngineCombo(), 2);
        QTest::mouseClick(dlg.shutdownCheck(), Qt::LeftButton);
        Press(dlg, QDialogButtonBox::Ok);
        QCOMPARE(globals.autoShutdown, 1);
        const std::string file = dir / "settings.ini";
        // The shutdown choice lives beside the settings in the globals and is not among the values
        // passed for saving.
        QVERIFY(SaveSettings(file, globals.settings, globals.profiles, globals.choices));
        AppGlobals next;
        AppSettings loaded;
        ProfileChoices choices;
        LoadSettings(file, next.profiles, SettingsDefaults{dir.path(), dir.path()}, loaded,
                     choices);
        // Shows that the file was really written and read, so the checks after it don't pass just
        // because loading failed.
        QCOMPARE(loaded.DecodeEngine, 2);
        QCOMPARE(next.autoShutdown, 0);
        // LoadSettings() isn't given the shutdown flag, so the check on it can't tell what the
        // file holds; the text itself is searched for the word.
        QVERIFY(!QString::fromStdString(ReadFile(file)).contains("hutdown", Qt::CaseInsensitive));
    }

    void theCountdownCallsThePowerOffOnTheThirtyFirstTick() {
        FakeTimer timer;
        PowerOffRecorder off;
        CShutdownDlg dlg(nullptr, timer, off.fn());
        dlg.show();
        QCOMPARE(dlg.windowTitle(), Text("Dialog"));
        QVERIFY(dlg.findChild<QLabel*>() != nullptr);
        QCOMPARE(dlg.countdownText()->text(),
                 Text("Your computer will be shut down after 30 seconds."));
        QCOMPARE(dlg.shutDownButton()->text(), Text("Shut down"));
        QCOMPARE(dlg.cancelButton()->text(), Text("Cancel"));
        QCOMPARE(timer.interval, 1000);
        // The first tick shows 29 and the thirtieth shows 0. Reaching 0 does not yet switch off:
        // that takes one more tick.
        for (int left = 29; left >= 0; --left) {
            timer.Fire();
            QCOMPARE(dlg.countdownText()->text(),
                     QString("Your computer will be shut down after %1 seconds.").arg(left));
        }
        QCOMPARE(off.calls, 0);
        timer.Fire();
        QCOMPARE(off.calls, 1);
        // A refused shutdown leaves the dialog open at 0 and tries again every second.
        QVERIFY(dlg.isVisible());
        // Three more ticks give three more calls, 4 in all, and the text stays at 0 and doesn't go
        // below.
        timer.Fire(3);
        QCOMPARE(off.calls, 4);
        QCOMPARE(dlg.countdownText()->text(),
                 Text("Your computer will be shut down after 0 seconds."));
        QTest::mouseClick(dlg.cancelButton(), Qt::LeftButton);
        QVERIFY(!dlg.isVisible());
        timer.Fire(5);
        QCOMPARE(off.calls, 4);
    }

    void cancelKeepsTheComputerOn() {
        // Cancelled before the first tick, in the middle, and at 0 seconds, one tick before the
        // call would come.
        for (int ticks : {0, 10, 30}) {
            FakeTimer timer;
            PowerOffRecorder off;
            CShutdownDlg dlg(nullptr, timer, off.fn());
            dlg.show();
            timer.Fire(ticks);
            QTest::mouseClick(dlg.cancelButton(), Qt::LeftButton);
            QCOMPARE(dlg.result(), int(QDialog::Rejected));
            QVERIFY(!timer.running);
            // More than the 31 ticks a full countdown needs, so a timer left running would be
            // noticed.
            timer.Fire(40);
            QCOMPARE(off.calls, 0);
        }
        // Escape and the close box are Cancel too.
        FakeTimer timer;
        PowerOffRecorder off;
        CShutdownDlg esc(nullptr, timer, off.fn());
        esc.show();
        QTest::keyClick(&esc, Qt::Key_Escape);
        QVERIFY(!timer.running);
        CShutdownDlg closed(nullptr, timer, off.fn());
        closed.show();
        closed.close();
        QVERIFY(!timer.running);
        QCOMPARE(off.calls, 0);
    }

    void shutDownCallsAtOnce() {
        FakeTimer timer;
        PowerOffRecorder off;
        CShutdownDlg dlg(nullptr, timer, off.fn());
        dlg.show();
        timer.Fire(2);
        // Unlike a countdown that has run out, the button closes the dialog after its call and
        // stops the timer.
        QTest::mouseClick(dlg.shutDownButton(), Qt::LeftButton);
        QCOMPARE(off.calls, 1);
        QCOMPARE(dlg.result(), int(QDialog::Accepted));
        QVERIFY(!timer.running);
        // Enter presses "Shut down" as well.
        CShutdownDlg enter(nullptr, timer, off.fn());
        enter.show();
        QTest::keyClick(&enter, Qt::Key_Return);
        // The same recorder is used for both dialogs, so the second call brings it to 2.
        QCOMPARE(off.calls, 2);
    }

    void runShutdownCountdownTicksWhileModal() {
        FakeTimer timer;
        PowerOffRecorder off;
        // Stays -1 if the queued function never gets to its ticks.
        int callsAtTick31 = -1;
        // Queued before the modal call and run by the dialog's own event loop, where the dialog
        // can be found as the active modal widget.
        QTimer::singleShot(0, [&] {
            auto* dlg = qobject_cast<CShutdownDlg*>(QApplication::activeModalWidget());
            QVERIFY(dlg != nullptr);
            timer.Fire(30);
            const int before = off.calls;
            timer.Fire();
            callsAtTick31 = off.calls - before;
            // The power-off call doesn't close the dialog, so without this click
            // RunShutdownCountdown() would not return. Its result is then false, although one call
            // was made.
            QTest::mouseClick(dlg->cancelButton(), Qt::LeftButton);
        });
        QVERIFY(!RunShutdownCountdown(nullptr, off.fn(), &timer));
        QCOMPARE(callsAtTick31, 1);
        QCOMPARE(off.calls, 1);
    }

    void withoutATimerOfItsOwnItTicksEverySecond() {
        PowerOffRecorder off;
        QString seen;
        QTimer::singleShot(0, [&] {
            auto* dlg = qobject_cast<CShutdownDlg*>(QApplication::activeModalWidget());
            QVERIFY(dlg != nullptr);
            // The real timer drives this one; the waiting check keeps the event loop turning so
            // that the tick from 30 to 29 can arrive.
            QTRY_COMPARE_WITH_TIMEOUT(dlg->counter(), 29, 3000);
            seen = dlg->countdownText()->text();
            QTest::mouseClick(dlg->cancelButton(), Qt::LeftButton);
        });
        QElapsedTimer elapsed;
        elapsed.start();
        QVERIFY(!RunShutdownCountdown(nullptr, off.fn()));
        // The tick is due after 1000 ms, but a coarse Qt timer may fire slightly early, so the
        // limit is a little lower.
        QVERIFY(elapsed.elapsed() >= 900);
        QCOMPARE(seen, Text("Your computer will be shut down after 29 seconds."));
        QCOMPARE(off.calls, 0);
    }

    void withoutAPowerOffNothingIsShutDown() {
        FakeTimer timer;
        CShutdownDlg dlg(nullptr, timer, nullptr);
        dlg.show();
        // Goes past the 31st tick, where the call would be made. Calling an empty std::function
        // throws, so the dialog has to test for it there and at the button.
        timer.Fire(35);
        QTest::mouseClick(dlg.shutDownButton(), Qt::LeftButton);
        QCOMPARE(dlg.result(), int(QDialog::Accepted));
    }
};

QTEST_MAIN(SettingsShutdownDlgTest)
#include "SettingsShutdownDlgTest.moc"
