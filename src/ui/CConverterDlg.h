#pragma once

#include <QDialog>

struct AppGlobals;

// The main window.
class CConverterDlg : public QDialog {
    Q_OBJECT
public:
    explicit CConverterDlg(AppGlobals& globals, QWidget* parent = nullptr);

private:
    AppGlobals& globals_;
};
