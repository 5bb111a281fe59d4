/*
 * Checks the desktop notifier against a private D-Bus session bus. The test starts its own bus
 * daemon on a socket in a temporary folder and points the session address there. It sends one
 * notice with no service present, then registers a fake notification service over a second
 * connection and compares what arrives. The last test points the address at a socket that does not
 * exist and limits the time a notice may take.
 */
#include <signal.h>
#include <sys/prctl.h>

#include <QDBusConnection>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QProcess>
#include <QtTest>
#include <memory>

#include "support/TempDir.h"
#include "ui/DesktopNotifier.h"

// A stand-in for the desktop's notification service.
class FakeNotifications : public QObject {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.freedesktop.Notifications")
public:
    int calls = 0;
    QString appName, icon, summary, body;
    QVariantMap hints;
    int timeout = 0;

public slots:
    // The parameter types and their order form the D-Bus signature that callers use, so the unused
    // ones must stay, even without names.
    uint Notify(const QString& app, uint, const QString& appIcon, const QString& title,
                const QString& text, const QStringList&, const QVariantMap& h, int expire) {
        ++calls;
        appName = app;
        icon = appIcon;
        summary = title;
        body = text;
        hints = h;
        timeout = expire;
        // Counts up from 1, as the notification service must not return 0 as an identifier.
        return static_cast<uint>(calls);
    }
};

// The notifier on a session bus of the test's own, which offers no services of the desktop.
class DesktopNotifierTest : public QObject {
    Q_OBJECT

    TempDir folder;
    std::unique_ptr<QProcess> daemon;

    // Starts the daemon and returns its address, or an empty string if the program could not be
    // started.
    QString StartBus() {
        const QString socket = QString::fromStdString(folder / "bus");
        // The bus listens only on a socket in the temporary folder. Its policy lets the test's
        // connections own names and send messages, which a bus configuration without such rules
        // would deny.
        WriteFile(folder / "bus.conf",
                  "<busconfig><type>session</type><listen>unix:path=" + socket.toStdString() +
                      "</listen><auth>EXTERNAL</auth><policy context=\"default\">"
                      "<allow send_destination=\"*\" eavesdrop=\"true\"/>"
                      "<allow eavesdrop=\"true\"/><allow own=\"*\"/></policy></busconfig>");
        daemon = std::make_unique<QProcess>();
        // The bus ends with the test, however the test ends.
        daemon->setChildProcessModifier([] { ::prctl(PR_SET_PDEATHSIG, SIGKILL); });
        // With --nofork the daemon stays the direct child of this process, so that kill reaches
        // it.
        daemon->start("dbus-daemon",
                      {"--nofork", "--config-file=" + QString::fromStdString(folder / "bus.conf")});
        if (!daemon->waitForStarted()) {
            return {};
        }
        QElapsedTimer waited;
        waited.start();
        // A started process does not yet listen. The socket file shows when it does, and the wait
        // ends after 10 seconds at the latest.
        while (!QFileInfo::exists(socket) && waited.elapsed() < 10000) {
            QTest::qWait(20);
        }
        return "unix:path=" + socket;
    }

private slots:
    void cleanupTestCase() {
        if (daemon) {
            daemon->kill();
            daemon->waitForFinished();
        }
    }

    void aNoticeReachesTheDesktopsService() {
        const QString address = StartBus();
        QVERIFY(!address.isEmpty());
        // Qt opens the session connection at its first use and then keeps it, so the address must
        // be set before that.
        qputenv("DBUS_SESSION_BUS_ADDRESS", address.toUtf8());
        QVERIFY(QDBusConnection::sessionBus().isConnected());
        // No service yet: the notice is lost and nothing else happens.
        DBusDesktopNotifier().Notify("Converter", "lost");

        // A connection of its own stands for the other program, apart from the session connection
        // the notifier uses.
        QDBusConnection service = QDBusConnection::connectToBus(address, "service");
        FakeNotifications fake;
        QVERIFY(service.registerObject("/org/freedesktop/Notifications", &fake,
                                       QDBusConnection::ExportAllSlots));
        // The name comes after the object, so whoever finds the service also finds the object
        // behind it.
        QVERIFY(service.registerService("org.freedesktop.Notifications"));
        DBusDesktopNotifier().Notify("Converter", "Mission accomplished!");
        // The fake service lives in this same thread, so it can take the call only while the event
        // loop runs, as it does during this wait.
        QTRY_COMPARE(fake.calls, 1);
        QCOMPARE(fake.summary, QString("Converter"));
        QCOMPARE(fake.body, QString("Mission accomplished!"));
        QCOMPARE(fake.appName, QString("Converter"));
        // The icon and desktop entry the package installs.
        QCOMPARE(fake.icon, QString("video-converter"));
        QCOMPARE(fake.hints.value("desktop-entry").toString(), QString("video-converter"));
        // The value -1 leaves it to the service how long the notice is shown.
        QCOMPARE(fake.timeout, -1);
    }

    void anUnreachableBusIsSilent() {
        qputenv("DBUS_SESSION_BUS_ADDRESS",
                QByteArray::fromStdString("unix:path=" + folder / "no-bus"));
        QElapsedTimer took;
        took.start();
        DBusDesktopNotifier().Notify("Converter", "Mission accomplished!");
        // Waiting for the usual D-Bus reply timeout of 25 seconds would go far beyond this limit.
        QVERIFY(took.elapsed() < 2000);
    }
};

// Without a GUI application no display is needed, yet there is still an event loop for D-Bus.
QTEST_GUILESS_MAIN(DesktopNotifierTest)
#include "DesktopNotifierTest.moc"
