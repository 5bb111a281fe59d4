#include "QtEventPump.h"

#include <QCoreApplication>
#include <QSocketNotifier>
#include <QTimer>
#include <memory>

void QtEventPump::PumpMessages() {
    QCoreApplication::sendPostedEvents();
    QCoreApplication::processEvents(QEventLoop::AllEvents);
}

void QtEventPump::PumpUntilReadable(const std::vector<int>& fds, int timeoutMs) {
    bool ready = false;
    std::vector<std::unique_ptr<QSocketNotifier>> notifiers;
    for (const int fd : fds) {
        if (fd < 0) {
            continue;
        }
        auto notifier = std::make_unique<QSocketNotifier>(fd, QSocketNotifier::Read);
        QSocketNotifier* n = notifier.get();
        // Level-triggered: off at once, or it would fire again before the caller reads.
        QObject::connect(n, &QSocketNotifier::activated, n, [&ready, n] {
            n->setEnabled(false);
            ready = true;
        });
        notifiers.push_back(std::move(notifier));
    }
    QTimer timer;
    timer.setSingleShot(true);
    QObject::connect(&timer, &QTimer::timeout, &timer, [&ready] { ready = true; });
    timer.start(timeoutMs);
    QCoreApplication::sendPostedEvents();
    while (!ready) {
        QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents);
    }
    // What the wake-up brought (a repaint, the port's last messages) is handled before returning.
    QCoreApplication::processEvents(QEventLoop::AllEvents);
}
