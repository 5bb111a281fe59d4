#pragma once

#include <QDialog>
#include <functional>
#include <memory>

#include "app/Shutdown.h"

class QLabel;
class QPushButton;

// The countdown before the automatic shutdown. The timer and the shutdown come from the caller:
// the window passes its power-off command, tests a recorder.
class CShutdownDlg : public QDialog {
    Q_OBJECT
public:
    CShutdownDlg(QWidget* parent, RepeatingTimer& timer, std::function<void()> shutDownComputer);
    ~CShutdownDlg() override;

    QLabel* countdownText() const { return text_; }
    QPushButton* shutDownButton() const { return shutDown_; }
    QPushButton* cancelButton() const { return cancel_; }
    int counter() const { return countdown_->counter(); }

public slots:
    // "Shut down"
    void accept() override;
    // "Cancel", Escape and the close box
    void reject() override;

private:
    QLabel* text_;
    QPushButton* shutDown_;
    QPushButton* cancel_;
    std::unique_ptr<ShutdownCountdown> countdown_;
};

// A RepeatingTimer on the Qt event loop, so ticks arrive while a dialog runs modally.
class QtRepeatingTimer : public RepeatingTimer {
public:
    QtRepeatingTimer();
    ~QtRepeatingTimer() override;
    void Start(int intervalMs, std::function<void()> onTick) override;
    void Stop() override;

private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
};

// Runs the countdown modally; without a timer of the caller's it ticks on the event loop. A null
// shutDownComputer shuts nothing down. True when the dialog ended with "Shut down".
bool RunShutdownCountdown(QWidget* parent, std::function<void()> shutDownComputer,
                          RepeatingTimer* timer = nullptr);
