/*
 * Ties a ShutdownCountdown to a dialog: the countdown receives a timer, the shutdown action and a
 * callback that puts its text into a label. Both buttons inform the countdown before the dialog
 * closes. QtRepeatingTimer wraps a QTimer for callers that bring no timer of their own.
 */
#include "CShutdownDlg.h"

#include <QDialogButtonBox>
#include <QFrame>
#include <QLabel>
#include <QPushButton>
#include <QTimer>
#include <QVBoxLayout>

struct QtRepeatingTimer::Impl {
    QTimer timer;
    std::function<void()> onTick;
};

QtRepeatingTimer::QtRepeatingTimer() : impl_(std::make_unique<Impl>()) {
    // The lambda holds the heap-allocated Impl, which also owns the QTimer, so the connection
    // cannot outlast what it points to.
    QObject::connect(&impl_->timer, &QTimer::timeout, [impl = impl_.get()] {
        if (impl->onTick) {
            impl->onTick();
        }
    });
}

// Defined here because destroying the unique_ptr needs the complete Impl type.
QtRepeatingTimer::~QtRepeatingTimer() = default;

void QtRepeatingTimer::Start(int intervalMs, std::function<void()> onTick) {
    // The callback is in place before the timer runs. Calling Start again replaces it and restarts
    // the interval.
    impl_->onTick = std::move(onTick);
    impl_->timer.start(intervalMs);
}

void QtRepeatingTimer::Stop() {
    impl_->timer.stop();
}

CShutdownDlg::CShutdownDlg(QWidget* parent, RepeatingTimer& timer,
                           std::function<void()> shutDownComputer)
    : QDialog(parent) {
    setWindowTitle("Dialog");
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(new QLabel("Waiting......", this));
    text_ = new QLabel(this);
    text_->setObjectName("CountdownText");
    layout->addWidget(text_);
    auto* line = new QFrame(this);
    line->setFrameShape(QFrame::HLine);
    line->setFrameShadow(QFrame::Sunken);
    layout->addWidget(line);

    auto* buttons = new QDialogButtonBox(this);
    shutDown_ = buttons->addButton("Shut down", QDialogButtonBox::AcceptRole);
    cancel_ = buttons->addButton(QDialogButtonBox::Cancel);
    shutDown_->setDefault(true);
    connect(buttons, &QDialogButtonBox::accepted, this, &CShutdownDlg::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &CShutdownDlg::reject);
    layout->addWidget(buttons);

    // Created after the label, because its callback writes to text_ once the countdown is started.
    countdown_ = std::make_unique<ShutdownCountdown>(
        timer, std::move(shutDownComputer),
        [this](const std::string& text) { text_->setText(QString::fromStdString(text)); });
    countdown_->Start();
}

CShutdownDlg::~CShutdownDlg() = default;

void CShutdownDlg::accept() {
    countdown_->ShutDownNow();
    QDialog::accept();
}

// Escape and the window's close button also end up here, so they cancel the countdown just as the
// button does.
void CShutdownDlg::reject() {
    countdown_->Cancel();
    QDialog::reject();
}

bool RunShutdownCountdown(QWidget* parent, std::function<void()> shutDownComputer,
                          RepeatingTimer* timer) {
    // Declared before the dialog so that it is destroyed after it; the countdown inside the dialog
    // may be using this timer.
    QtRepeatingTimer ownTimer;
    CShutdownDlg dlg(parent, timer != nullptr ? *timer : ownTimer, std::move(shutDownComputer));
    return dlg.exec() == QDialog::Accepted;
}
