#pragma once

#include <QDialog>
#include <string>
#include <vector>

class Prompter;
class QComboBox;
class QLineEdit;
class QPushButton;
class SourceRowsModel;

// "Subtitle Configration": the subtitle file, charset and text size of one source item. The caller
// fills the "in" members, runs it, and on OK reads the "out" members back.
class CSubtitleDlg : public QDialog {
    Q_OBJECT
public:
    // Fonts are looked for in "<windowsFolder>/fonts/"; messages go out titled appTitle.
    CSubtitleDlg(QWidget* parent, Prompter& prompter, std::string appTitle,
                 std::string windowsFolder);

    std::string videoFile_;     // in
    std::string subtitleFile_;  // in / out
    int charset_ = -1;          // in / out: 0 to 12, -1 = not chosen
    int textSize_ = 4;          // in / out: 3 to 5
    std::string codePage_;      // out
    std::string fontFile_;      // out: empty until found

    QLineEdit* videoEdit() const { return videoEdit_; }
    QLineEdit* subtitleEdit() const { return subtitleEdit_; }
    QComboBox* charsetCombo() const { return charsetCombo_; }
    QComboBox* textSizeCombo() const { return textSizeCombo_; }
    QPushButton* openButton() const { return openButton_; }

public slots:
    void accept() override;
    void OnOpen();

protected:
    void showEvent(QShowEvent* event) override;

private:
    void InitDialog();

    Prompter& prompter_;
    std::string appTitle_;
    std::string windowsFolder_;
    bool initialised_ = false;
    QLineEdit* videoEdit_;
    QLineEdit* subtitleEdit_;
    QComboBox* charsetCombo_;
    QComboBox* textSizeCombo_;
    QPushButton* openButton_;
};

// The Subtitle command on the list's selection (after the caller's busy refusal): refuses no or
// several rows, else runs the dialog on that row's item and stores its choice on OK.
void RunSubtitleCommand(QWidget* parent, SourceRowsModel& rows, const std::vector<int>& selected,
                        Prompter& prompter, const std::string& appTitle,
                        const std::string& windowsFolder);
