/*
 * Checks that the window creates the shared block and the message port, removes both when it is
 * destroyed, and turns posted messages into signals. The tests play the tool's part: they open the
 * block by name or post to the port, then look at the window's side.
 */
#include <sys/stat.h>
#include <QSignalSpy>
#include <QtTest>

#include "app/AppGlobals.h"
#include "engine/EngineBlock.h"
#include "platform/MessagePort.h"
#include "platform/SharedMemory.h"
#include "support/TempDir.h"
#include "ui/CConverterDlg.h"
#include "ui/EnginePort.h"
#include "ui/QtEventPump.h"

class MainWindowEngineTest : public QObject {
    Q_OBJECT

    TempDir runtime, temp;

    // Any stat error counts as absent, not only a missing file.
    static bool Exists(const std::string& path) {
        struct stat st {};
        return ::stat(path.c_str(), &st) == 0;
    }

private slots:
    void initTestCase() {
        qputenv("XDG_RUNTIME_DIR", QByteArray::fromStdString(runtime.path()));
        qputenv("TMPDIR", QByteArray::fromStdString(temp.path()));
    }

    void theWindowOwnsTheBlockAndThePortForItsLife() {
        AppGlobals globals;
        globals.appTitle = "Engine Window";
        globals.blockName = "Engine_Window";
        const std::string shm = "/dev/shm" + SharedMemory::SystemName(globals.blockName);
        // Declared outside the block below, because the path is still needed when the window is
        // gone.
        std::string socket;
        {
            // The program folder does not exist, which shows that block and port need no tool to
            // be there.
            CConverterDlg dlg(globals, "/nonexistent/");
            QVERIFY(dlg.engineBlock() != nullptr);
            QVERIFY(dlg.enginePort()->bound());
            QVERIFY(Exists(shm));
            socket = MessagePort::SocketPath(globals.blockName, dlg.notifyWindow());
            QVERIFY(Exists(socket));

            // A tool's view of the same block.
            SharedMemory tool;
            QCOMPARE(tool.Open(globals.blockName, EngineBlock::kSize), 1);
            // Written through a second mapping and read back through the window's own pointer, so
            // both must see the same memory.
            static_cast<EngineBlock*>(tool.Data())->status = 99;
            QCOMPARE(dlg.engineBlock()->status, 99);
        }
        QVERIFY(!Exists(shm));
        QVERIFY(!Exists(socket));
    }

    void postedProgressIsHandledWhileEventsArePumped() {
        AppGlobals globals;
        globals.blockName = "Engine_Pump";
        CConverterDlg dlg(globals, "/nonexistent/");
        QSignalSpy spy(dlg.enginePort(), &EnginePort::engineProgress);
        // The two numbers after the message number become the signal's arguments: 0 and 1234 here,
        // then 3 and 50.
        QVERIFY(PostPortMessage(globals.blockName, dlg.notifyWindow(), {0x720, 0, 1234}));
        QVERIFY(PostPortMessage(globals.blockName, dlg.notifyWindow(), {0x720, 3, 50}));
        QtEventPump pump;
        // Waits up to 50 rounds of 10 ms and stops as soon as both signals have arrived.
        for (int i = 0; i < 50 && spy.count() < 2; ++i) {
            pump.PumpMessages();
            QTest::qWait(10);
        }
        QCOMPARE(spy.count(), 2);
        QCOMPARE(spy.at(0).at(1).toInt(), 1234);
        QCOMPARE(spy.at(1).at(0).toInt(), 3);
    }
};

QTEST_MAIN(MainWindowEngineTest)
#include "MainWindowEngineTest.moc"
