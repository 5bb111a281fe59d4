/*
 * Turns a title and a body into one D-Bus method call, sent without blocking; without a session
 * bus it does nothing.
 */
#include "DesktopNotifier.h"

#include <QDBusConnection>
#include <QDBusMessage>
#include <QStringList>
#include <QVariantMap>

void DBusDesktopNotifier::Notify(const QString& title, const QString& body) {
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (!bus.isConnected()) {
        return;
    }
    QDBusMessage call = QDBusMessage::createMethodCall("org.freedesktop.Notifications",
                                                       "/org/freedesktop/Notifications",
                                                       "org.freedesktop.Notifications", "Notify");
    QVariantMap hints;
    hints.insert("desktop-entry", QString(kDesktopEntryName));
    // The order and D-Bus types must match the service's Notify signature: 0u, unsigned, replaces
    // no earlier notification, and -1 leaves the display time to the service.
    call << title << 0u << QString(kDesktopEntryName) << title << body << QStringList() << hints
         << -1;
    bus.send(call);
}
