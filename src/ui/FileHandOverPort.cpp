#include "FileHandOverPort.h"

#include <QSocketNotifier>

namespace {

// The sender has written everything before we hear of it; this only bounds a stuck one.
constexpr int kReceiveTimeoutMs = 1000;

}  // namespace

FileHandOverPort::FileHandOverPort(QObject* parent) : QObject(parent) {}

FileHandOverPort::~FileHandOverPort() = default;

bool FileHandOverPort::Start(const std::string& appName) {
    if (listening()) {
        return true;
    }
    if (!listener_.Listen(appName)) {
        return false;
    }
    notifier_ = new QSocketNotifier(listener_.fd(), QSocketNotifier::Read, this);
    connect(notifier_, &QSocketNotifier::activated, this, &FileHandOverPort::Take);
    return true;
}

void FileHandOverPort::Stop() {
    if (notifier_ != nullptr) {
        notifier_->setEnabled(false);
        // Later: this may run inside the notifier's own signal.
        notifier_->deleteLater();
        notifier_ = nullptr;
    }
    listener_.Close();
}

void FileHandOverPort::Take() {
    std::optional<std::vector<std::string>> files = listener_.Accept(kReceiveTimeoutMs);
    if (!files || files->empty()) {
        return;
    }
    // Adding probes every file with events processed; a later start waits until it is done.
    QSocketNotifier* notifier = notifier_;
    notifier->setEnabled(false);
    emit filesHandedOver(*files);
    if (notifier_ == notifier) {
        notifier->setEnabled(true);
    }
}
