/*
 * Drives whole conversion batches through the window and checks row states, check marks and
 * messages. Each test sets the fake engine's behaviour in an environment variable, opens a window
 * with ready-made rows and calls OnConvert, which returns only when the batch is over. Whatever
 * must happen during a batch is therefore hung on a timer beforehand and runs from the event loop
 * while OnConvert is still active. The prompter records the messages and plays back scripted
 * answers.
 */
#include <QApplication>
#include <QTableView>
#include <QTimer>
#include <QtTest>
#include <filesystem>
#include <functional>
#include <memory>
#include <utility>

#include "app/AppGlobals.h"
#include "engine/BatchEndNotice.h"
#include "profiles/ProfileDatabase.h"
#include "support/CopyProfile.h"
#include "support/FakePrompter.h"
#include "support/TempDir.h"
#include "ui/CConverterDlg.h"
#include "ui/DesktopNotifier.h"
#include "ui/SourceRowsModel.h"

// The batch through the real window, with a stand-in engine that follows the block protocol and
// answers by the input's name: FAIL fails, STOP waits for Stop.
class ConversionBatchTest : public QObject {
    Q_OBJECT

    TempDir runtime, temp, program, sources;
    AppGlobals globals;
    // Members are destroyed in reverse order, so the prompter would go before the window that
    // points to it. The reset in cleanup ends the window earlier.
    std::unique_ptr<CConverterDlg> dlg;
    FakePrompter prompter;

    // Rows go straight into the model with a made-up length, so nothing is probed and the files
    // need not exist. It also clears the prompter, so a scripted answer has to be set after this
    // call.
    void Open(std::initializer_list<const char*> names) {
        prompter.shown.clear();
        prompter.script.clear();
        dlg = std::make_unique<CConverterDlg>(globals, program.path());
        dlg->SetPrompter(&prompter);
        dlg->show();
        for (const char* name : names) {
            SourceItem item;
            item.path = sources / name;
            item.duration = 10;
            // The end equals the duration, so the range runs to the end of the clip.
            item.endTime = 10;
            dlg->rows()->Append(item);
        }
    }
    QStringList Statuses() const {
        QStringList s;
        for (int i = 0; i < dlg->rows()->rowCount(); ++i) {
            s << dlg->rows()->Status(i);
        }
        return s;
    }
    QList<bool> Checks() const {
        QList<bool> c;
        for (int i = 0; i < dlg->rows()->rowCount(); ++i) {
            c << dlg->rows()->IsChecked(i);
        }
        return c;
    }
    std::vector<std::string> Texts() const {
        std::vector<std::string> t;
        for (const auto& s : prompter.shown) {
            t.push_back(s.text);
        }
        return t;
    }
    // Runs fn once, the first time the batch is converting the given row.
    void DuringRow(int row, std::function<void()> fn) {
        // The window owns the timer, so a timer that never fired still ends with it.
        auto* timer = new QTimer(dlg.get());
        // This polls every 20 ms, so the row has to take longer than that. The tests make sure of
        // it with an engine that waits for Stop or reports progress slowly.
        connect(timer, &QTimer::timeout, [this, timer, row, fn] {
            if (dlg->busy() && dlg->batch()->currentRow() == row) {
                // Stopped before the call, because fn may run an event loop of its own, in which
                // the timer would fire again.
                timer->stop();
                fn();
            }
        });
        timer->start(20);
    }

private slots:
    void initTestCase() {
        qputenv("XDG_RUNTIME_DIR", QByteArray::fromStdString(runtime.path()));
        qputenv("TMPDIR", QByteArray::fromStdString(temp.path()));
        std::filesystem::create_symlink(FAKE_TOOL, program / "rav");
        globals.appName = globals.appTitle = "Batch Test";
        globals.blockName = "Batch_Test";
        const ProfileRecord mp4 = CopyMp4Profile();
        // Records, names and choices are parallel lists, so each gets exactly one entry.
        globals.profiles.records = {mp4};
        globals.profiles.names = {"MP4"};
        globals.choices.assign(1, ProfileChoice{});
        // The folder does not exist yet, and the first test checks that the batch creates it.
        globals.settings.OutputFolder = temp / "out/";
    }
    void cleanup() {
        dlg.reset();
        qunsetenv("FAKE_TOOL_OPTIONS");
    }

    void eachRowIsMarkedAndAFailureDoesNotStopTheBatch() {
        qputenv("FAKE_TOOL_OPTIONS", "-fail-when-input-has FAIL");
        Open({"a.avi", "bFAIL.avi", "c.avi"});
        dlg->OnConvert();
        QCOMPARE(Statuses(), (QStringList{"OK", "Fail", "OK"}));
        // A failed row loses its check mark just like a converted one, and the closing message is
        // the same as for a batch without failures.
        QCOMPARE(Checks(), (QList<bool>{false, false, false}));
        QCOMPARE(Texts(), std::vector<std::string>{"Mission accomplished!      "});
        QVERIFY(std::filesystem::is_directory(temp / "out"));  // the output folder was made
        QVERIFY(!dlg->busy());
    }

    void stopMarksTheRowAbortiveAndEndsTheBatch() {
        qputenv("FAKE_TOOL_OPTIONS", "-stop-when-input-has STOP");
        Open({"a.avi", "bSTOP.avi", "c.avi"});
        // This answers the question that OnStopButton asks. Without the Ok the batch would not be
        // stopped.
        prompter.script = {Prompter::Answer::Ok};
        DuringRow(1, [this] { dlg->OnStopButton(); });
        dlg->OnConvert();
        QCOMPARE(Statuses(), (QStringList{"OK", "Abortive", "--"}));
        // The stopped row and the one never reached stay checked, so a further start would take up
        // just these two.
        QCOMPARE(Checks(), (QList<bool>{false, true, true}));
        QCOMPARE(Texts(), (std::vector<std::string>{"\n  Are you sure?         \n\n",
                                                    "\n      Aborted by user!      \n"}));
    }

    void aRowCheckedDuringTheBatchIsConvertedAndAnUncheckedOneSkipped() {
        // The slow progress keeps row 0 busy for some hundred milliseconds, long enough for the
        // timer to notice it.
        qputenv("FAKE_TOOL_OPTIONS", "-progress 0,0,0 -interval 100");
        Open({"a.avi", "b.avi", "c.avi"});
        // The marker text is still there at the end only if the batch never touched this row.
        dlg->rows()->SetStatus(1, "earlier");
        dlg->rows()->SetChecked(1, false);
        dlg->rows()->SetChecked(2, false);
        // Row 2 is unchecked when the batch starts, so it is converted only if the check marks are
        // read as each row's turn comes.
        DuringRow(0, [this] { dlg->rows()->SetChecked(2, true); });
        dlg->OnConvert();
        QCOMPARE(Statuses(), (QStringList{"OK", "earlier", "OK"}));
    }

    void theConvertedRowShowsItsProgress() {
        qputenv("FAKE_TOOL_OPTIONS", "-progress 0,4567,4567,4567 -interval 150");
        Open({"a.avi"});
        QString seen;
        auto* sampler = new QTimer(dlg.get());
        // Samples every 10 ms against progress steps of 150 ms. The last percentage is kept, since
        // the final OK does not end in a percent sign.
        connect(sampler, &QTimer::timeout, [&] {
            if (dlg->rows()->Status(0).endsWith('%')) {
                seen = dlg->rows()->Status(0);
            }
        });
        sampler->start(10);
        dlg->OnConvert();
        // The engine reports hundredths of a percent, so 4567 becomes 45.67, with spaces in front.
        QCOMPARE(seen, QString("  45.67%"));
    }

    void commandsRefuseWhileBusyAndTheWindowStaysOpen() {
        qputenv("FAKE_TOOL_OPTIONS", "-progress 0,0,0,0 -interval 100");
        Open({"a.avi", "b.avi"});
        // Starts as true, so the test also fails if the function below never runs.
        bool closed = true;
        DuringRow(0, [&] {
            // Without a selected row, OnRemove would have nothing to remove and the unchanged row
            // count would prove nothing.
            dlg->sourceList()->selectRow(1);
            dlg->OnRemove();
            closed = dlg->close();
            dlg->OnConvert();
        });
        dlg->OnConvert();
        QVERIFY(!closed);
        QCOMPARE(dlg->rows()->rowCount(), 2);
        const std::string busy = "Converting, don't allow this operation!";
        // Removing, closing and converting are each refused with the same text, and the running
        // batch still ends normally.
        QCOMPARE(Texts(),
                 (std::vector<std::string>{busy, busy, busy, "Mission accomplished!      "}));
    }

    void aMissingEngineEndsTheLoopWithItsMessageOnly() {
        std::filesystem::rename(program / "rav", program / "rav.away");
        Open({"a.avi", "b.avi"});
        dlg->OnConvert();
        // The engine is put back before the checks, because a failed check returns at once and the
        // later tests need it.
        std::filesystem::rename(program / "rav.away", program / "rav");
        QCOMPARE(Texts(),
                 std::vector<std::string>{"Error! Fail to load " + program.path() + "rav ."});
        // Both rows are untouched and there is a single message, so the loop ended at the first
        // row without a closing message.
        QCOMPARE(Statuses(), (QStringList{"--", "--"}));
        QVERIFY(!dlg->busy());
    }

    // The desktop hears of a batch's end only when it was long and the user looked elsewhere.
    void theEndOfALongBatchIsAnnouncedWhenTheWindowIsNotActive() {
        struct FakeNotifier : DesktopNotifier {
            QStringList notices;
            void Notify(const QString& title, const QString& body) override {
                notices << title + ": " + body;
            }
        } notifier;
        // The batch's start, then its end `step` later.
        struct StepClock : TickClock {
            uint32_t now = 1000, step = 0;
            // Returns the current time and then moves it on by step. With a step of 500 the first
            // call gives 1000 and the second 1500, so the measured time is exactly the step.
            uint32_t TickMs() override { return std::exchange(now, now + step); }
        } clock;
        // The first and last rows mark the border: exactly kLongBatchMs counts as long, one
        // millisecond less does not.
        const struct {
            const char* what;
            uint32_t elapsed;
            bool active;
            const char* input;
            QString notice;
        } cases[] = {
            {"long, elsewhere", kLongBatchMs, false, "a.avi", "Batch Test: Mission accomplished!"},
            {"long and failed, elsewhere", kLongBatchMs + 5000, false, "aFAIL.avi",
             "Batch Test: The conversion failed."},
            {"long, watched", kLongBatchMs + 5000, true, "a.avi", ""},
            {"short, elsewhere", kLongBatchMs - 1, false, "a.avi", ""},
        };
        qputenv("FAKE_TOOL_OPTIONS", "-fail-when-input-has FAIL");
        QWidget elsewhere;
        elsewhere.show();
        for (const auto& c : cases) {
            Open({c.input});
            notifier.notices.clear();
            clock.step = c.elapsed;
            // Open makes a new window each time, so the notifier and clock have to be set again.
            dlg->SetBatchEndNotice(&notifier, &clock);
            QWidget* looked = c.active ? static_cast<QWidget*>(dlg.get()) : &elsewhere;
            looked->activateWindow();
            // The window system grants activation some time after the request, so the batch must
            // not start before it has arrived.
            QVERIFY2(QTest::qWaitForWindowActive(looked), c.what);
            dlg->OnConvert();
            QCOMPARE(notifier.notices, c.notice.isEmpty() ? QStringList() : QStringList{c.notice});
            // The window holds pointers to the local notifier and clock, so it must be gone before
            // they are.
            dlg.reset();
        }
    }

    void nothingCheckedIsRefused() {
        Open({"a.avi"});
        dlg->rows()->SetChecked(0, false);
        dlg->OnConvert();
        QCOMPARE(Texts(), std::vector<std::string>{
                              "\n        Please add one video file at least!          \n\n"});
    }
};

QTEST_MAIN(ConversionBatchTest)
#include "ConversionBatchTest.moc"
