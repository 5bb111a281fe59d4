#pragma once

#include <QObject>
#include <memory>
#include <string>
#include <vector>

#include "platform/FileHandOver.h"

class QSocketNotifier;

// The window's end of the hand-over from later starts, taken from the Qt event loop.
class FileHandOverPort : public QObject {
    Q_OBJECT
public:
    explicit FileHandOverPort(QObject* parent = nullptr);
    ~FileHandOverPort() override;

    // Listens under the application name; does nothing while listening already.
    bool Start(const std::string& appName);
    // Later starts find nobody listening; safe from a handler of filesHandedOver.
    void Stop();
    bool listening() const { return listener_.fd() >= 0; }

signals:
    // Absolute paths and URLs, as a later start's arguments.
    void filesHandedOver(const std::vector<std::string>& files);

private:
    void Take();

    FileHandOverListener listener_;
    QSocketNotifier* notifier_ = nullptr;
};
