#pragma once

#include <QDialog>
#include <cstdint>
#include <string>

class CRangeSlider;
class CmEdit;
class Prompter;
class QLabel;
class QLineEdit;
class QPushButton;

// "Video Editor": marks the part of one source video to convert, with a range slider and two
// time fields kept in step. After exec() returns Accepted, startTime() and endTime() hold the
// range accepted last.
class CVideoEditorDlg : public QDialog {
    Q_OBJECT
public:
    static constexpr const char* kTimeMask = "[0-5][0-9]:[0-5][0-9]:[0-5][0-9]";
    static constexpr const char* kStartError =
        "Error! The Start Time must be smaller than the End Time.";
    static constexpr const char* kEndError =
        "Error!The End Time must be bigger than the Start Time and smaller than the Max Time.";
    static constexpr const char* kEqualError =
        "Error!The End Time must be bigger than the Start Time.";

    // The path is the item's; the editor has no use for it yet.
    CVideoEditorDlg(QWidget* parent, Prompter& prompter, std::string appTitle, uint32_t duration,
                    int32_t start, int32_t end, const std::string& path);

    uint32_t startTime() const { return start_; }
    uint32_t endTime() const { return end_; }
    uint32_t duration() const { return duration_; }

    CRangeSlider* slider() const { return slider_; }
    CmEdit* startEdit() const { return startEdit_; }
    CmEdit* endEdit() const { return endEdit_; }
    QLineEdit* minEdit() const { return minEdit_; }
    QLineEdit* maxEdit() const { return maxEdit_; }
    QLabel* lengthLabel() const { return lengthLabel_; }
    QPushButton* saveButton() const { return saveButton_; }
    QPushButton* cancelButton() const { return cancelButton_; }

public slots:
    // Save.
    void accept() override;
    void done(int result) override;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    // The texts into the time fields, and back.
    void LoadControls();
    void SaveControls();
    void ShowLength(const char* prefix);
    void OnSliderMoved();
    void OnStartFocusLost();
    void OnEndFocusLost();
    void Say(const char* text);
    // The message, the field back at the value accepted last, and the focus back in it.
    void Refuse(const char* text, std::string& fieldText, uint32_t accepted, CmEdit* field);

    Prompter& prompter_;
    std::string appTitle_;
    uint32_t start_;
    uint32_t end_;
    const uint32_t duration_;
    std::string startText_, endText_;
    std::string minText_ = "00:00:00";
    std::string maxText_;
    // A refused field takes the focus back; the focus change that causes must not be judged.
    bool judging_ = false;
    bool closing_ = false;
    bool swallowPress_ = false;

    QLabel* lengthLabel_;
    CRangeSlider* slider_;
    QLineEdit* minEdit_;
    CmEdit* startEdit_;
    CmEdit* endEdit_;
    QLineEdit* maxEdit_;
    QPushButton* saveButton_;
    QPushButton* cancelButton_;
};
