#pragma once

#include "CAdvancedDlg.h"

class QLabel;

// "Advanced Settings" for a disc profile: the general lists, the picture size and frame rate of
// the chosen TV type for show, and for a DVD image profile the chapter length.
class CAdvancedDiscDlg : public CAdvancedDlg {
    Q_OBJECT
public:
    CAdvancedDiscDlg(QWidget* parent, const ProfileRecord& profile, ProfileChoice& choice,
                     AppSettings& settings);

    QComboBox* sizeCombo() const { return size_; }
    QComboBox* frameRateCombo() const { return frameRate_; }
    QLabel* chapterLabel() const { return chapterLabel_; }
    // Present for every disc profile, shown only for a DVD image profile.
    QComboBox* chapterCombo() const { return chapterList_; }

private:
    QComboBox* size_;
    QComboBox* frameRate_;
    QLabel* chapterLabel_;
    QComboBox* chapterList_;
};

// The Advanced button's dialog for the profile: the disc one for a disc profile, else the general
// one. Runs it modally; OK writes the choice and the settings.
void RunAdvancedDialog(QWidget* parent, const ProfileRecord& profile, ProfileChoice& choice,
                       AppSettings& settings);
