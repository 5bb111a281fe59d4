#include <QtTest>
#include <chrono>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>

#include "platform/InstanceLock.h"
#include "support/MediaTools.h"
#include "support/ProgramProcess.h"
#include "support/TempDir.h"
#include "support/WindowFixture.h"
#include "ui/SourceRowsModel.h"

namespace fs = std::filesystem;
using namespace std::chrono_literals;

// The window in this process, a real second start of the program beside it: what a file manager
// does when the program already runs.
class HandOverWindowTest : public QObject {
    Q_OBJECT

    TempDir runtime, temp, home, program, media, out;
    InstanceLock lock;
    WindowFixture w;

    QStringList Paths() const {
        QStringList p;
        for (int i = 0; i < w.dlg->rows()->rowCount(); ++i) {
            p << QString::fromStdString(w.dlg->rows()->list().at(i)->path);
        }
        return p;
    }

    // The copied program started in `folder` with the arguments; its exit code, or nothing while
    // it still runs after the limit. Events are processed meanwhile, so the window can answer.
    std::optional<int> SecondStart(const std::string& folder, const std::vector<std::string>& args,
                                   std::chrono::milliseconds limit) {
        std::vector<std::string> argv = {"/bin/sh", "-c", "cd \"$0\" && exec \"$@\"", folder,
                                         program / "converter"};
        argv.insert(argv.end(), args.begin(), args.end());
        const pid_t pid = StartProgram(argv,
                                       {{"TMPDIR", temp.path()},
                                        {"XDG_RUNTIME_DIR", runtime.path()},
                                        {"HOME", home.path()},
                                        {"ASAN_OPTIONS", "detect_leaks=0"},
                                        {"DISPLAY", std::nullopt},
                                        {"WAYLAND_DISPLAY", std::nullopt},
                                        {"QT_QPA_PLATFORM", "offscreen"}},
                                       temp / "stdout", temp / "stderr");
        if (pid <= 0) {
            return std::nullopt;
        }
        const auto end = std::chrono::steady_clock::now() + limit;
        std::optional<int> code;
        while (!(code = WaitForExit(pid, 0ms)) && std::chrono::steady_clock::now() < end) {
            QTest::qWait(10);
        }
        if (!code) {
            KillProgram(pid);
        }
        return code;
    }

private slots:
    void initTestCase() {
        qputenv("XDG_RUNTIME_DIR", QByteArray::fromStdString(runtime.path()));
        qputenv("TMPDIR", QByteArray::fromStdString(temp.path()));
        qputenv("HOME", QByteArray::fromStdString(home.path()));
        for (const char* tool : {"rav", "dvdimage", "vcdimage"}) {
            fs::create_symlink(std::string(PROGRAM_DIR "/") + tool, program / tool);
        }
        for (const char* f : {"converter", "libzorado.so", "dsp_data.dll", "identity.ini"}) {
            fs::copy_file(std::string(PROGRAM_DIR "/") + f, program / f);
        }
        WriteFile(program / "app.ini", "[main]\nAppName=Hand Over Test\n");
        QVERIFY(w.Load("Hand Over Test", temp / "db.bin", out.path()));
        // What the first start holds while its window runs.
        QCOMPARE(lock.Acquire("Hand Over Test"), InstanceLock::Result::Acquired);
        fs::create_directory(media / "sub folder");
        QVERIFY(MakeClip(media / "sub folder/line\nbreak.avi",
                         {.extra = {"-c:v", "mpeg4", "-c:a", "mp3"}}));
    }
    void init() { QVERIFY(w.Open(program.path(), out.path())); }
    void cleanup() { w.dlg.reset(); }

    // Named relative to the second start's own folder, with a newline in the name, while the
    // window lies minimised: the window adds it and comes forward; the second start ends quietly.
    void aSecondStartHandsItsFilesToTheRunningWindow() {
        w.dlg->showMinimized();
        QTRY_VERIFY(w.dlg->isMinimized());
        const auto start = std::chrono::steady_clock::now();
        QCOMPARE(SecondStart(media / "sub folder", {"line\nbreak.avi"}, 20s),
                 std::optional<int>(0));
        QVERIFY2(std::chrono::steady_clock::now() - start < 10s, "the second start was slow");
        QTRY_COMPARE(Paths(),
                     QStringList{QString::fromStdString(media / "sub folder/line\nbreak.avi")});
        QVERIFY(w.prompter.shown.empty());
        QVERIFY(!w.dlg->isMinimized());
        QCOMPARE(ReadFile(temp / "stderr"), std::string());
    }

    // A closed window takes nothing more: the second start falls back to saying the program runs
    // (its message box is left open, so it is stopped here).
    void aClosedWindowIsNoLongerReached() {
        w.dlg->close();
        QVERIFY(!SecondStart(media.path(), {"sub folder/line\nbreak.avi"}, 3s));
        QCOMPARE(w.dlg->rows()->rowCount(), 0);
    }
};

QTEST_MAIN(HandOverWindowTest)
#include "HandOverWindowTest.moc"
