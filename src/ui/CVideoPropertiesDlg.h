#pragma once

#include <QDialog>
#include <array>
#include <string>

#include "CPropertiesDlg.h"
#include "engine/SourceItem.h"

class Prompter;
class QComboBox;
class QLineEdit;

// "Video Properties": what the probe found, and the choice of audio track, embedded subtitle
// track, subtitle charset and text size. Results are valid after OK.
class CVideoPropertiesDlg : public QDialog {
    Q_OBJECT
public:
    // Fonts are looked for in "<windowsFolder>/fonts/"; the font message is titled appTitle.
    CVideoPropertiesDlg(QWidget* parent, const SourceItem& item, Prompter& prompter,
                        std::string appTitle, std::string windowsFolder);

    int charset() const { return charset_; }
    int textSize() const { return textSize_; }
    const std::string& codePage() const { return codePage_; }
    const std::string& fontFile() const { return fontFile_; }
    int audioChoice() const { return audioChoice_; }
    int subtitleChoice() const { return subtitleChoice_; }

    QLineEdit* text(PropertyText which) const { return edits_[which]; }
    QComboBox* audioCombo() const { return audioCombo_; }
    QComboBox* subtitleCombo() const { return subtitleCombo_; }
    QComboBox* charsetCombo() const { return charsetCombo_; }
    QComboBox* textSizeCombo() const { return textSizeCombo_; }

public slots:
    void accept() override;

protected:
    void showEvent(QShowEvent* event) override;

private:
    void InitDialog();

    SourceItem item_;
    Prompter& prompter_;
    std::string appTitle_;
    std::string windowsFolder_;
    bool initialised_ = false;
    std::array<QLineEdit*, kPropertyTexts> edits_;
    QComboBox* audioCombo_;
    QComboBox* subtitleCombo_;
    QComboBox* charsetCombo_;
    QComboBox* textSizeCombo_;
    int charset_ = -1;
    int textSize_ = 4;
    std::string codePage_;
    std::string fontFile_;
    int audioChoice_ = -1;
    int subtitleChoice_ = -1;
};
