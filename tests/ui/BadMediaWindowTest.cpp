/*
 * Feeds broken inputs to the converter window and checks how it turns them down. A one-time setup
 * links the real engine into a temporary program folder, makes one good clip and derives the
 * damaged files from it, beside an empty file, a folder, a pipe and looping links. A data table
 * then pairs each input with two decode engine settings, and the test opens a fresh window for
 * each pair. Settings and prompter are shared by the windows, so each test sets or clears them
 * first.
 */
#include <sys/stat.h>
#include <unistd.h>

#include <QElapsedTimer>
#include <QtTest>
#include <filesystem>
#include <memory>
#include <random>

#include "app/AppGlobals.h"
#include "support/MediaTools.h"
#include "support/Processes.h"
#include "support/TempDir.h"
#include "support/WindowFixture.h"
#include "ui/CConverterDlg.h"
#include "ui/SourceRowsModel.h"

namespace fs = std::filesystem;

// Files that are no media, added to the real window with the real engine: each is refused with
// the probe's message, soon, and leaves no row and no process behind.
class BadMediaWindowTest : public QObject {
    Q_OBJECT

    TempDir runtime, temp, program, media;
    WindowFixture w;
    // Both references point into w, so w has to be declared before them.
    AppGlobals& globals = w.globals;
    FakePrompter& prompter = w.prompter;

    static std::string Refusal(const std::string& path, const char* reason) {
        return "    Fail in load the file:" + path + "\n\n    " + reason + "\n";
    }

private slots:
    void initTestCase() {
        qputenv("XDG_RUNTIME_DIR", QByteArray::fromStdString(runtime.path()));
        qputenv("TMPDIR", QByteArray::fromStdString(temp.path()));
        fs::create_symlink(PROGRAM_DIR "/rav", program / "rav");
        QVERIFY(w.Load("Bad Media Test", temp / "db.bin", media.path()));

        QVERIFY(MakeClip(media / "good.mp4", {.seconds = 4, .extra = {"-c:v", "mpeg4"}}));
        const std::string whole = ReadFile(media / "good.mp4");
        // Half the bytes are kept, so the file starts like a sound one and breaks off in the
        // middle.
        WriteFile(media / "truncated.mp4", whole.substr(0, whole.size() / 2));
        // Bursts of noise from the first byte on, every other kilobyte, the file's end included.
        // (Sparser bursts leave a stream the decoder still reads, and such a file is taken.)
        std::string burst = whole;
        // The fixed seed gives the same noise for the same clip.
        std::mt19937 rng(1912);
        // Bytes 0 to 999 become noise, 1000 to 1999 stay, 2000 to 2999 become noise, and so on.
        for (std::size_t at = 0; at < burst.size(); at += 2000) {
            for (std::size_t i = at; i < std::min(burst.size(), at + 1000); ++i) {
                burst[i] = static_cast<char>(rng());
            }
        }
        // The loop above can end on an untouched stretch: with 5500 bytes it leaves 5000 to 5499
        // alone, and this one overwrites 4900 to 5499. The min keeps the unsigned subtraction from
        // wrapping when the file is shorter than 600 bytes.
        for (std::size_t i = burst.size() - std::min<std::size_t>(burst.size(), 600);
             i < burst.size(); ++i) {
            burst[i] = static_cast<char>(rng());
        }
        WriteFile(media / "bursts.mp4", burst);
        WriteFile(media / "empty.avi", "");
        QCOMPARE(::mkdir((media / "folder.avi").c_str(), 0700), 0);
        // Opening a pipe for reading normally blocks until a writer comes, and none comes here, so
        // a probe that simply opened it would hang.
        QCOMPARE(::mkfifo((media / "pipe.mp4").c_str(), 0600), 0);
        // Each link names the other, relative to the folder they share, so following them never
        // reaches a file.
        QCOMPARE(::symlink("loop-b.mkv", (media / "loop-a.mkv").c_str()), 0);
        QCOMPARE(::symlink("loop-a.mkv", (media / "loop-b.mkv").c_str()), 0);
    }

    void eachIsRefusedSoonWithTheProbesMessage_data() {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("reason");  // empty: too small or undecodable, by its size
        QTest::addColumn<int>("decodeEngine");
        const char* damaged = "Unsupported  file or the file is damaged!";
        const char* tooSmall = "Unsupported  file!";
        // The engine setting decides the wording for undecodable files, while the message for
        // files that are too small is the same for both.
        for (int engine : {0, 2}) {
            const QString with = engine == 0 ? " (either road)" : " (through the decoder script)";
            const char* refused =
                engine == 0 ? damaged : "Please change the \"Video decode engine\" to try again.";
            QTest::newRow(qPrintable("truncated" + with)) << "truncated.mp4" << refused << engine;
            QTest::newRow(qPrintable("noise in bursts" + with))
                << "bursts.mp4" << refused << engine;
            QTest::newRow(qPrintable("zero length" + with)) << "empty.avi" << tooSmall << engine;
            QTest::newRow(qPrintable("a folder" + with)) << "folder.avi"
                                                         << "" << engine;
            QTest::newRow(qPrintable("a named pipe" + with)) << "pipe.mp4" << tooSmall << engine;
            QTest::newRow(qPrintable("a loop of links" + with))
                << "loop-a.mkv" << refused << engine;
        }
    }
    void eachIsRefusedSoonWithTheProbesMessage() {
        QFETCH(QString, name);
        QFETCH(QString, reason);
        QFETCH(int, decodeEngine);
        globals.settings.DecodeEngine = decodeEngine;
        // The prompter outlives the window of the previous data row, and the check below expects
        // exactly one message.
        prompter.shown.clear();
        CConverterDlg dlg(globals, program.path());
        dlg.SetPrompter(&prompter);
        dlg.show();
        const std::string path = media / name.toStdString();
        QElapsedTimer clock;
        clock.start();
        // The checks follow directly, so the probe and its message have to be finished when
        // AddPaths returns.
        dlg.AddPaths({QString::fromStdString(path)});
        QVERIFY2(clock.elapsed() < 10000, std::to_string(clock.elapsed()).c_str());
        QCOMPARE(dlg.rows()->rowCount(), 0);
        QCOMPARE(prompter.shown.size(), size_t(1));
        const std::string& text = prompter.shown[0].text;
        if (reason.isEmpty()) {
            // A folder's size depends on its file system.
            const char* undecodable =
                decodeEngine == 0 ? "Unsupported  file or the file is damaged!"
                                  : "Please change the \"Video decode engine\" to try again.";
            QVERIFY2(
                text == Refusal(path, "Unsupported  file!") || text == Refusal(path, undecodable),
                text.c_str());
        } else {
            QCOMPARE(text, Refusal(path, reason.toUtf8().constData()));
        }
        QCOMPARE(prompter.shown[0].title, globals.appTitle);
        QVERIFY(dlg.isEnabled());
        // A probe still running, or one not yet reaped, would show up as a descendant of the test
        // process.
        QVERIFY(DescendantsOf(::getpid()).empty());
    }

    // The same engine still takes a sound file after all of them.
    void aGoodFileIsStillAccepted() {
        // Qt Test runs the slots in the order of their declaration, so this comes after the
        // refusals.
        prompter.shown.clear();
        globals.settings.DecodeEngine = 0;
        CConverterDlg dlg(globals, program.path());
        dlg.SetPrompter(&prompter);
        dlg.AddPaths({QString::fromStdString(media / "good.mp4")});
        QCOMPARE(dlg.rows()->rowCount(), 1);
        QVERIFY(prompter.shown.empty());
    }
};

QTEST_MAIN(BadMediaWindowTest)
#include "BadMediaWindowTest.moc"
