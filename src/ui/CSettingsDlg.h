#pragma once

#include <QDialog>

struct AppSettings;
class QCheckBox;
class QComboBox;

// "Settings": the decoding road and the processor share, kept in the settings (saved at the next
// panel commit), and the automatic shutdown, which holds for this run only.
class CSettingsDlg : public QDialog {
    Q_OBJECT
public:
    CSettingsDlg(QWidget* parent, AppSettings& settings, int& autoShutdown);

    QComboBox* decodeEngineCombo() const { return decodeEngine_; }
    QComboBox* cpuUsageCombo() const { return cpuUsage_; }
    QCheckBox* shutdownCheck() const { return shutdown_; }

public slots:
    void accept() override;

private:
    AppSettings& settings_;
    int& autoShutdown_;
    QComboBox* decodeEngine_;
    QComboBox* cpuUsage_;
    QCheckBox* shutdown_;
};
