#pragma once

#include <QObject>
#include <memory>

#include "platform/MessagePort.h"

class QSocketNotifier;

// The window's end of the tools' message port, drained from the Qt event loop, so that posted
// progress is handled whenever events are processed, during a tool's wait too.
class EnginePort : public QObject {
    Q_OBJECT
public:
    EnginePort(const std::string& blockName, int32_t window, QObject* parent = nullptr);
    ~EnginePort() override;
    bool bound() const { return port_.fd() >= 0; }

signals:
    void engineProgress(int stage, int progress);

private:
    void Drain();

    MessagePort port_;
    std::unique_ptr<QSocketNotifier> notifier_;
};
