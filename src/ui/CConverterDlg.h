#pragma once

#include <QDialog>

#include "platform/SharedMemory.h"

struct AppGlobals;
struct EngineBlock;
class EnginePort;

// The main window.
class CConverterDlg : public QDialog {
    Q_OBJECT
public:
    explicit CConverterDlg(AppGlobals& globals, QWidget* parent = nullptr);
    ~CConverterDlg() override;

    // The block the tools share with this window; null when it could not be created.
    EngineBlock* engineBlock() const;
    // The number the tools post their messages to.
    int32_t notifyWindow() const { return notifyWindow_; }
    EnginePort* enginePort() const { return port_; }

private:
    AppGlobals& globals_;
    SharedMemory sharedMemory_;
    int32_t notifyWindow_;
    EnginePort* port_;
};
