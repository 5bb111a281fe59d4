#include "QtEventPump.h"

#include <QCoreApplication>

void QtEventPump::PumpMessages() {
    QCoreApplication::sendPostedEvents();
    QCoreApplication::processEvents(QEventLoop::AllEvents);
}
