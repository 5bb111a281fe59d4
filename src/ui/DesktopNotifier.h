#pragma once

#include <QString>

// The name of the desktop entry and icon the package installs.
inline constexpr const char* kDesktopEntryName = "video-converter";

// A message on the desktop, outside the window.
class DesktopNotifier {
public:
    virtual ~DesktopNotifier() = default;
    virtual void Notify(const QString& title, const QString& body) = 0;
};

// The desktop's notification service on the session bus. Sent without waiting for a reply; a bus
// or service that cannot be reached changes nothing.
class DBusDesktopNotifier : public DesktopNotifier {
public:
    void Notify(const QString& title, const QString& body) override;
};
