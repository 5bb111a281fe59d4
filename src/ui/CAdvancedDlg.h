#pragma once

#include <QDialog>

#include "profiles/ProfileRecord.h"

struct AppSettings;
struct ProfileChoice;
class QComboBox;
class QFormLayout;

// "Advanced Settings" for a profile that is not a disc profile: codecs, sample rate and volume.
// OK writes the choice and the settings in memory only; the next panel commit saves them.
class CAdvancedDlg : public QDialog {
    Q_OBJECT
public:
    CAdvancedDlg(QWidget* parent, const ProfileRecord& profile, ProfileChoice& choice,
                 AppSettings& settings);

    QComboBox* outputFormatCombo() const { return outputFormat_; }
    QComboBox* videoCodecCombo() const { return videoCodec_; }
    QComboBox* audioCodecCombo() const { return audioCodec_; }
    QComboBox* sampleRateCombo() const { return sampleRate_; }
    QComboBox* volumeCombo() const { return volume_; }

public slots:
    void accept() override;

protected:
    // The disc dialog adds its rows to the form and sets chapter_ when it shows one.
    QFormLayout* form_;
    QComboBox* chapter_ = nullptr;
    // A copy: the caller's record may go before the dialog does.
    ProfileRecord profile_;

private:
    ProfileChoice& choice_;
    AppSettings& settings_;
    QComboBox* outputFormat_;
    QComboBox* videoCodec_;
    QComboBox* audioCodec_;
    QComboBox* sampleRate_;
    QComboBox* volume_;
};
