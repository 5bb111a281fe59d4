/*
 * Binds a message port and turns its progress messages into a Qt signal, woken by a socket
 * notifier when the port has something to read.
 */
#include "EnginePort.h"

#include <QSocketNotifier>

#include "engine/EngineBlock.h"

EnginePort::EnginePort(const std::string& blockName, int32_t window, QObject* parent)
    : QObject(parent) {
    if (port_.Bind(blockName, window)) {
        notifier_ = std::make_unique<QSocketNotifier>(port_.fd(), QSocketNotifier::Read);
        connect(notifier_.get(), &QSocketNotifier::activated, this, &EnginePort::Drain);
    }
}

// Defined here, where QSocketNotifier is a complete type, which unique_ptr needs to delete it.
EnginePort::~EnginePort() = default;

void EnginePort::Drain() {
    for (const PortMessage& m : port_.Drain()) {
        if (m.message == kEngineProgressMessage) {
            emit engineProgress(m.wParam, m.lParam);
        }
    }
}
