#pragma once

#include <QWidget>
#include <functional>

struct AppGlobals;
struct ProfileRecord;
class DialogUnits;
class Prompter;
class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;

// The output format panel: the profile and, for it, quality, frame rate or TV type, size or disc
// label, aspect and letter box, read from and written to the settings.
class COutputFormatPanel : public QWidget {
    Q_OBJECT
public:
    struct Hooks {
        std::function<void()> commit;                        // store everything and save
        std::function<void()> profileShown;                  // bottom strip and gauge
        std::function<void()> qualityChanged;                // gauge for the new quality
        std::function<void()> showHideFormats;               // the toggle entry
        std::function<void(const ProfileRecord&)> advanced;  // the Advanced dialogs
    };

    COutputFormatPanel(QWidget* parent, const DialogUnits& du, AppGlobals& globals,
                       Prompter& prompter, Hooks hooks);

    void FillFormatCombo();
    void ShowSelectedProfile();
    int ComboPosToProfile() const;
    // Copies the controls into the settings and the selected profile's choice; false when no
    // profile is selected (nothing to store then).
    bool Store();
    // 1 when the disc label may be used; else 0 after a message.
    int ValidateDiscLabel();
    void SetControlsEnabled(bool enabled);
    // The selected profile, or null.
    const ProfileRecord* SelectedProfile() const;

    QComboBox* formatCombo() const { return format_; }
    QComboBox* videoQualityCombo() const { return videoQuality_; }
    QComboBox* sizeCombo() const { return size_; }
    QComboBox* tvTypeCombo() const { return tvType_; }
    QComboBox* frameRateCombo() const { return frameRate_; }
    QLineEdit* discLabelEdit() const { return discLabel_; }
    QLabel* rateLabel() const { return rateLabel_; }
    QLabel* sizeLabel() const { return sizeLabel_; }

private:
    void OnFormatChanged(int position);
    void OnVideoQualityChanged();
    void OnTvTypeChanged(int position);
    void OnSizeChanged(int position);
    void OnAdvanced();
    void FillSingleSize(int tvType);
    void Message(const char* text);

    AppGlobals& globals_;
    Prompter& prompter_;
    Hooks hooks_;
    int lastFormatIndex_ = 0;
    bool filling_ = false;

    QComboBox* format_;
    QPushButton* advanced_;
    QComboBox* videoQuality_;
    QComboBox* audioQuality_;
    QLabel* rateLabel_;
    QComboBox* frameRate_;
    QComboBox* tvType_;
    QLabel* sizeLabel_;
    QComboBox* size_;
    QLineEdit* discLabel_;
    QComboBox* aspect_;
    QCheckBox* letterbox_;
};
