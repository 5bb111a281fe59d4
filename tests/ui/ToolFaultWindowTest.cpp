#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QApplication>
#include <QPushButton>
#include <QTimer>
#include <QtTest>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>

#include "engine/EngineRunner.h"
#include "support/MediaTools.h"
#include "support/Processes.h"
#include "support/TempDir.h"
#include "support/WindowFixture.h"
#include "ui/CConverterDlg.h"
#include "ui/SourceRowsModel.h"

namespace fs = std::filesystem;

// Tools that die, stay silent or hang, through the real window: the row tells the outcome, the
// window keeps handling events, and nothing the run started outlives it.
class ToolFaultWindowTest : public QObject {
    Q_OBJECT

    TempDir runtime, temp, program, fakeProgram, media, bin;
    WindowFixture w;
    std::unique_ptr<CConverterDlg>& dlg = w.dlg;
    FakePrompter& prompter = w.prompter;
    std::vector<ProcessEntry> seen;  // everything below the test while a tool ran
    QByteArray savedPath;

    void Open(const std::string& folder, const std::string& outputFolder,
              const std::string& profile = "generic-mp4h264") {
        seen.clear();
        QVERIFY(w.Open(folder, outputFolder, profile));
        // Samples the processes each time the window handles its timers, which it does only
        // while it pumps.
        auto* watch = new QTimer(dlg.get());
        connect(watch, &QTimer::timeout, [this] { Record(DescendantsOf(::getpid())); });
        watch->start(10);
    }
    void Record(const std::vector<ProcessEntry>& now) {
        for (const ProcessEntry& p : now) {
            bool known = false;
            for (const ProcessEntry& s : seen) {
                known = known || (s.pid == p.pid && s.startTicks == p.startTicks);
            }
            if (!known) {
                seen.push_back(p);
            }
        }
    }
    // A running process below the test with that short name.
    static std::optional<ProcessEntry> Find(const std::vector<ProcessEntry>& now,
                                            const std::string& name) {
        for (const ProcessEntry& p : now) {
            if (p.name == name && p.state != 'Z') {
                return p;
            }
        }
        return std::nullopt;
    }
    // Runs fn once, the first time ready() holds while the batch is busy.
    void WhenBusyAnd(std::function<bool()> ready, std::function<void()> fn) {
        auto* timer = new QTimer(dlg.get());
        connect(timer, &QTimer::timeout, [this, timer, ready, fn] {
            if (dlg->busy() && ready()) {
                timer->stop();
                fn();
            }
        });
        timer->start(10);
    }
    // Nothing a tool started may still run, nor anything in the sessions the tools led.
    void VerifyNothingLeft() {
        QVERIFY(!seen.empty());
        QVERIFY(DescendantsOf(::getpid()).empty());
        const std::vector<ProcessEntry> left = Survivors(seen, 3000);
        QVERIFY2(left.empty(), Describe(left).c_str());
        std::vector<ProcessEntry> inSessions;
        for (const ProcessEntry& p : ListProcesses()) {
            for (const ProcessEntry& s : seen) {
                if (p.session == s.pid && p.state != 'Z') {
                    inSessions.push_back(p);
                    break;
                }
            }
        }
        QVERIFY2(inSessions.empty(), Describe(inSessions).c_str());
    }
    SourceItem Item(const std::string& path) const {
        SourceItem item;
        item.path = path;
        item.duration = 20;
        item.endTime = 20;
        item.width = 320;
        item.height = 240;
        item.frameRate = 25;
        item.videoCodec = "mpeg4";
        item.audioCodec = "mp3";
        item.sampleRate = 44100;
        item.channels = 1;
        return item;
    }

private slots:
    void initTestCase() {
        qputenv("XDG_RUNTIME_DIR", QByteArray::fromStdString(runtime.path()));
        qputenv("TMPDIR", QByteArray::fromStdString(temp.path()));
        for (const char* tool : {"rav", "dvdimage", "vcdimage"}) {
            fs::create_symlink(std::string(PROGRAM_DIR "/") + tool, program / tool);
        }
        fs::create_symlink(FAKE_TOOL, fakeProgram / "rav");
        QVERIFY(w.Load("Tool Fault Test", temp / "db.bin", media.path()));
        // Long enough that a run is still going when the test acts on it.
        QVERIFY(MakeClip(media / "long.avi",
                         {.seconds = 20, .width = 320, .height = 240, .extra = {"-c:v", "mpeg4"}}));
        QVERIFY(MakeClip(media / "A.mpg", {.extra = {"-c:v", "mpeg1video", "-c:a", "mp2"}}));
        // The authoring tools' own helpers, standing in for ones that never finish.
        for (const char* helper : {"dvdauthor", "vcdxbuild"}) {
            WriteFile(bin / helper, "#!/bin/sh\nexec sleep 600\n");
            fs::permissions(bin / helper, fs::perms::owner_all);
        }
        savedPath = qgetenv("PATH");
    }
    void cleanup() {
        dlg.reset();
        qunsetenv("FAKE_TOOL_OPTIONS");
        qputenv("PATH", savedPath);
        // Whatever a failed check left running goes now, orphans included.
        Record(DescendantsOf(::getpid()));
        for (const ProcessEntry& p : seen) {
            if (StillRunning(p)) {
                ::kill(p.pid, SIGKILL);
            }
        }
    }

    void anEngineKilledMidRunFailsTheRowAndLeavesNoPartialOutput_data() {
        QTest::addColumn<QString>("victim");
        QTest::newRow("the engine") << "rav";
        QTest::newRow("its encoder") << "ffmpeg";
    }
    void anEngineKilledMidRunFailsTheRowAndLeavesNoPartialOutput() {
        QFETCH(QString, victim);
        TempDir out;
        Open(program.path(), out.path());
        dlg->rows()->Append(Item(media / "long.avi"));
        bool killed = false;
        // Once the encoder is at work on the unfinished file; the window takes part in the
        // encoder's run at its slices, and the run lasts a good many of them.
        WhenBusyAnd(
            [&] {
                const std::vector<ProcessEntry> now = DescendantsOf(::getpid());
                Record(now);
                const std::vector<std::string> files = FolderEntries(out.path());
                return Find(now, "ffmpeg") && files.size() == 1 &&
                       files[0].rfind(".long.mp4.part-", 0) == 0;
            },
            [&] {
                if (const auto p = Find(DescendantsOf(::getpid()), victim.toStdString())) {
                    killed = ::kill(p->pid, SIGKILL) == 0;
                }
            });
        dlg->OnConvert();
        QVERIFY(killed);
        QCOMPARE(dlg->rows()->Status(0), QString("Fail"));
        QVERIFY(prompter.shown.empty());  // no success announced
        QVERIFY(!dlg->busy());
        VerifyNothingLeft();
        // Not even a hidden half-written file.
        QCOMPARE(FolderEntries(out.path()), std::vector<std::string>{});
    }

    // The engine and its FFmpeg stopped by a signal cannot answer the abort request: Stop still
    // ends them after the grace period, the row reads Abortive and nothing is left behind.
    void aFrozenEngineIsEndedAfterStop() {
        TempDir out;
        Open(program.path(), out.path());
        dlg->rows()->Append(Item(media / "long.avi"));
        prompter.script = {Prompter::Answer::Ok};
        bool frozen = false;
        QElapsedTimer sinceStop;
        WhenBusyAnd(
            [&] {
                const std::vector<ProcessEntry> now = DescendantsOf(::getpid());
                Record(now);
                return Find(now, "ffmpeg").has_value();
            },
            [&] {
                const std::vector<ProcessEntry> now = DescendantsOf(::getpid());
                for (const char* name : {"rav", "ffmpeg"}) {
                    if (const auto p = Find(now, name)) {
                        frozen = ::kill(p->pid, SIGSTOP) == 0 || frozen;
                    }
                }
                sinceStop.start();
                dlg->OnStopButton();
            });
        // Bounds the test should the frozen engine never be ended.
        QTimer::singleShot(40000, dlg.get(), [] {
            for (const ProcessEntry& p : DescendantsOf(::getpid())) {
                ::kill(p.pid, SIGKILL);
            }
        });
        dlg->OnConvert();
        QVERIFY(frozen);
        const qint64 waited = sinceStop.elapsed();
        QVERIFY2(waited >= EngineRunner::kStopGrace.count() - 100, std::to_string(waited).c_str());
        QVERIFY2(waited < EngineRunner::kStopGrace.count() + 5000, std::to_string(waited).c_str());
        QCOMPARE(dlg->rows()->Status(0), QString("Abortive"));
        QCOMPARE(prompter.shown.back().text, std::string("\n      Aborted by user!      \n"));
        VerifyNothingLeft();
        QCOMPARE(FolderEntries(out.path()), std::vector<std::string>{});
    }

    void aToolThatDiesOrNeverReportsFailsItsRow_data() {
        QTest::addColumn<QString>("options");
        QTest::newRow("never writes status") << "-progress 0,3000,6000 -interval 100 -no-status";
        QTest::newRow("killed mid-run")
            << "-progress 0,3000,6000 -interval 100 -leave-partial -crash";
    }
    void aToolThatDiesOrNeverReportsFailsItsRow() {
        QFETCH(QString, options);
        qputenv("FAKE_TOOL_OPTIONS", options.toUtf8());
        TempDir out;
        Open(fakeProgram.path(), out.path());
        dlg->rows()->Append(Item(media / "a.avi"));
        dlg->rows()->Append(Item(media / "b.avi"));
        dlg->OnConvert();
        QCOMPARE(dlg->rows()->Status(0), QString("Fail"));
        QCOMPARE(dlg->rows()->Status(1), QString("Fail"));
        QVERIFY(prompter.shown.empty());
        VerifyNothingLeft();
        QCOMPARE(FolderEntries(out.path()), std::vector<std::string>{});
    }

    // The window goes on painting and ticking while the tool hangs, and its Stop button ends it.
    void aHangingEngineIsEndedByStopWhileTheWindowStaysLive_data() {
        QTest::addColumn<bool>("real");
        QTest::newRow("stand-in waiting for the abort request") << false;
        QTest::newRow("engine reading a pipe nobody writes") << true;
    }
    void aHangingEngineIsEndedByStopWhileTheWindowStaysLive() {
        QFETCH(bool, real);
        TempDir out;
        const std::string pipe = out / "source.avi";
        QCOMPARE(::mkfifo(pipe.c_str(), 0600), 0);
        qputenv("FAKE_TOOL_OPTIONS", "-wait-abort");
        Open(real ? program.path() : fakeProgram.path(), out / "converted/");
        // The stand-in would block opening the pipe itself, before it looks at the block.
        dlg->rows()->Append(Item(real ? pipe : media / "a.avi"));
        int ticks = 0;
        auto* ticker = new QTimer(dlg.get());
        connect(ticker, &QTimer::timeout, [&] { ++ticks; });
        ticker->start(20);
        auto* stop = dlg->findChild<QPushButton*>("Stop");
        QVERIFY(stop != nullptr);
        prompter.script = {Prompter::Answer::Ok};
        bool clicked = false;
        QElapsedTimer clock;
        clock.start();
        WhenBusyAnd([&] { return ticks >= 25; },  // half a second of hanging at least
                    [&] {
                        clicked = stop->isEnabled();
                        QTest::mouseClick(stop, Qt::LeftButton);
                    });
        // Bounds the test should Stop not be obeyed.
        QTimer::singleShot(20000, dlg.get(), [this] {
            for (const ProcessEntry& p : DescendantsOf(::getpid())) {
                ::kill(p.pid, SIGKILL);
            }
        });
        dlg->OnConvert();
        QVERIFY(clicked);
        QVERIFY2(clock.elapsed() < 15000, std::to_string(clock.elapsed()).c_str());
        QCOMPARE(dlg->rows()->Status(0), QString("Abortive"));
        QVERIFY(dlg->rows()->IsChecked(0));
        QCOMPARE(prompter.shown.size(), size_t(2));
        QCOMPARE(prompter.shown[0].text, std::string("\n  Are you sure?         \n\n"));
        QCOMPARE(prompter.shown[1].text, std::string("\n      Aborted by user!      \n"));
        VerifyNothingLeft();
        QVERIFY(!fs::exists(out / "converted/source.mp4"));
    }

    // An authoring tool's helper never finishes; the tool is killed or stopped. No image is
    // announced and the helper does not outlive the tool.
    void anAuthoringToolKilledOrStoppedLeavesNothingRunning_data() {
        QTest::addColumn<QString>("profile");
        QTest::addColumn<QString>("tool");
        QTest::addColumn<bool>("stop");
        QTest::addColumn<QString>("failure");
        for (const bool stop : {false, true}) {
            const char* how = stop ? " stopped" : " killed";
            QTest::newRow(qPrintable(QString("dvdimage") + how))
                << "disc-dvdimg"
                << "dvdimage" << stop << "Create DVD image failed!\n";
            QTest::newRow(qPrintable(QString("vcdimage") + how))
                << "disc-vcdimg"
                << "vcdimage" << stop << "Create VCD/SVCD image failed!\n";
        }
    }
    void anAuthoringToolKilledOrStoppedLeavesNothingRunning() {
        QFETCH(QString, profile);
        QFETCH(QString, tool);
        QFETCH(bool, stop);
        QFETCH(QString, failure);
        TempDir out;
        qputenv("PATH", QByteArray::fromStdString(bin.path()) + ":" + savedPath);
        Open(program.path(), out.path(), profile.toStdString());
        dlg->AddPaths({QString::fromStdString(media / "A.mpg")});
        QCOMPARE(dlg->rows()->rowCount(), 1);
        prompter.shown.clear();
        prompter.script = {Prompter::Answer::Ok};
        bool acted = false;
        WhenBusyAnd(
            [this] {
                const std::vector<ProcessEntry> now = DescendantsOf(::getpid());
                Record(now);
                return Find(now, "sleep").has_value();
            },
            [&] {
                if (stop) {
                    dlg->OnStopButton();
                    acted = true;
                } else if (const auto t = Find(DescendantsOf(::getpid()), tool.toStdString())) {
                    acted = ::kill(t->pid, SIGKILL) == 0;
                }
            });
        dlg->OnConvert();
        QVERIFY(acted);
        QCOMPARE(dlg->rows()->Status(0), QString("OK"));  // the conversion itself went well
        const std::vector<std::string> texts = w.Texts();
        if (stop) {
            QCOMPARE(texts, (std::vector<std::string>{"\n  Are you sure?         \n\n",
                                                      "\n      Aborted by user!      \n"}));
        } else {
            QCOMPARE(texts.size(), size_t(1));
            QVERIFY2(texts[0].rfind(failure.toStdString() + out.path(), 0) == 0, texts[0].c_str());
        }
        QVERIFY(!fs::exists(out / "__tempFolder__"));
        VerifyNothingLeft();
    }
};

QTEST_MAIN(ToolFaultWindowTest)
#include "ToolFaultWindowTest.moc"
