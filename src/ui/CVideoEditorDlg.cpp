/*
 * Edits a start and an end time in whole seconds through a slider and two masked text fields. The
 * numbers accepted last are the reference: a slider move overwrites them and rewrites both fields,
 * while a field is parsed and judged only when it loses the focus, and then either updates the
 * numbers and the slider or is put back. Flags keep the focus changes caused by a message box, a
 * restored field or the closing dialog from being judged as edits. Save closes the dialog only if
 * the range is not empty.
 */
#include "CVideoEditorDlg.h"

#include <QEvent>
#include <QFrame>
#include <QGridLayout>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTimer>
#include <QVBoxLayout>
#include <algorithm>
#include <cmath>

#include "CRangeSlider.h"
#include "CmEdit.h"
#include "app/Prompter.h"
#include "platform/PathUtils.h"
#include "text/TextFormat.h"

namespace {

// Whole seconds of a slider value, which the limits keep within 0 .. duration.
uint32_t Seconds(double v) {
    // Written as a negation so that NaN, for which every comparison is false, also gives 0.
    // Fractions are cut, not rounded: 12.9 becomes 12. The cap below keeps the conversion within
    // 32 bits, where a larger double would be undefined.
    if (!(v > 0)) {
        return 0;
    }
    return static_cast<uint32_t>(std::min(std::trunc(v), 4294967295.0));
}

}  // namespace

// Negative times count as 0. The texts are formatted from start_ and end_, which works because
// those members are declared, and so initialised, before the texts.
CVideoEditorDlg::CVideoEditorDlg(QWidget* parent, Prompter& prompter, std::string appTitle,
                                 uint32_t duration, int32_t start, int32_t end,
                                 const std::string& /*path*/)
    : QDialog(parent),
      prompter_(prompter),
      appTitle_(std::move(appTitle)),
      start_(static_cast<uint32_t>(std::max(start, 0))),
      end_(static_cast<uint32_t>(std::max(end, 0))),
      duration_(duration),
      startText_(FormatDurationCompact(start_)),
      endText_(FormatDurationCompact(end_)),
      maxText_(FormatDuration(duration)) {
    setWindowTitle("Video Editor");
    auto* layout = new QVBoxLayout(this);
    auto* frame = new QFrame(this);
    frame->setFrameShape(QFrame::StyledPanel);
    auto* inner = new QVBoxLayout(frame);
    lengthLabel_ = new QLabel("Marked Time Length: 00:00:00", frame);
    lengthLabel_->setObjectName("MarkedLength");
    inner->addWidget(lengthLabel_);
    slider_ = new CRangeSlider(frame);
    slider_->setObjectName("Range");
    slider_->setMinimumWidth(380);
    slider_->setFixedHeight(20);
    inner->addWidget(slider_);

    auto* grid = new QGridLayout;
    auto field = [&](const char* caption, QLineEdit* edit, int column) {
        auto* label = new QLabel(caption, frame);
        label->setBuddy(edit);
        grid->addWidget(label, 0, column);
        grid->addWidget(edit, 1, column);
    };
    minEdit_ = new QLineEdit(frame);
    minEdit_->setObjectName("MinTime");
    startEdit_ = new CmEdit(frame);
    startEdit_->setObjectName("StartTime");
    endEdit_ = new CmEdit(frame);
    endEdit_->setObjectName("EndTime");
    maxEdit_ = new QLineEdit(frame);
    maxEdit_->setObjectName("MaxTime");
    // The outer two fields only display the limits, so they take neither input nor focus.
    for (QLineEdit* e : {minEdit_, maxEdit_}) {
        e->setReadOnly(true);
        e->setEnabled(false);
    }
    field("Min Time:", minEdit_, 0);
    field("Start Time:", startEdit_, 1);
    field("End Time:", endEdit_, 2);
    field("Max Time:", maxEdit_, 3);
    inner->addLayout(grid);
    layout->addWidget(frame);

    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    saveButton_ = new QPushButton("Save", this);
    saveButton_->setDefault(true);
    cancelButton_ = new QPushButton("Cancel", this);
    buttons->addWidget(saveButton_);
    buttons->addWidget(cancelButton_);
    layout->addLayout(buttons);
    connect(saveButton_, &QPushButton::clicked, this, &CVideoEditorDlg::accept);
    connect(cancelButton_, &QPushButton::clicked, this, &CVideoEditorDlg::reject);

    // The masks must be in place before LoadControls() puts times into the fields.
    startEdit_->Init(kTimeMask, "");
    endEdit_->Init(kTimeMask, "");
    connect(startEdit_, &CmEdit::focusLost, this, &CVideoEditorDlg::OnStartFocusLost);
    connect(endEdit_, &CmEdit::focusLost, this, &CVideoEditorDlg::OnEndFocusLost);
    // Connected before the limits and selection are set below, so that a correction made by the
    // slider arrives here.
    connect(slider_, &CRangeSlider::rangeChanged, this, &CVideoEditorDlg::OnSliderMoved);
    for (QWidget* w : std::initializer_list<QWidget*>{slider_, startEdit_, endEdit_, saveButton_,
                                                      cancelButton_}) {
        w->installEventFilter(this);
    }

    LoadControls();
    // A range outside the limits is pulled in, and the slider's notice updates the fields.
    slider_->SetLimits(0, duration_);
    slider_->SetSelection(start_, end_);
    minEdit_->setText(QString::fromStdString(minText_));
    maxEdit_->setText(QString::fromStdString(maxText_));
    ShowLength("Marked Time Length: ");
    LoadControls();
    // Init() asked for the focus for each time field; the dialog is to open on the slider instead.
    slider_->setFocus();
}

void CVideoEditorDlg::LoadControls() {
    startEdit_->SetData(startText_);
    endEdit_->SetData(endText_);
}

void CVideoEditorDlg::SaveControls() {
    startText_ = startEdit_->GetData();
    endText_ = endEdit_->GetData();
}

void CVideoEditorDlg::ShowLength(const char* prefix) {
    // A pair read half-clamped from the slider could be reversed for a moment.
    const uint32_t length = end_ > start_ ? end_ - start_ : 0;
    lengthLabel_->setText(QString::fromStdString(prefix + FormatDuration(length)));
}

void CVideoEditorDlg::Say(const char* text) {
    prompter_.Show(text, appTitle_, Prompter::Buttons::Ok, Prompter::Icon::None);
}

// Resets only the text passed in. LoadControls() writes both fields, but the callers have just run
// SaveControls(), so the other field gets its own text back unchanged.
void CVideoEditorDlg::Refuse(const char* text, std::string& fieldText, uint32_t accepted,
                             CmEdit* field) {
    // Read before the message box, whose own loop sees the button come up.
    const bool clicked = QGuiApplication::mouseButtons() != Qt::NoButton;
    Say(text);
    fieldText = FormatDurationCompact(accepted);
    LoadControls();
    // A closed message box may leave another window active, or none.
    activateWindow();
    field->setFocus(Qt::OtherFocusReason);
    if (clicked) {
        // The click that moved the focus reaches its control after this; the user only got the
        // message, so the click must not also save, cancel or drag.
        swallowPress_ = true;
        // If the press never reaches a filtered control, the flag is cleared on the next pass
        // through the event loop, so a later, unrelated click still works.
        QTimer::singleShot(0, this, [this] { swallowPress_ = false; });
    }
}

bool CVideoEditorDlg::eventFilter(QObject* watched, QEvent* event) {
    if (swallowPress_ && (event->type() == QEvent::MouseButtonPress ||
                          event->type() == QEvent::MouseButtonDblClick)) {
        // One press is dropped at most; returning true stops it before the slider, field or button
        // sees it.
        swallowPress_ = false;
        return true;
    }
    return QDialog::eventFilter(watched, event);
}

// Values from the slider are taken as they are, without the checks made for typed times.
void CVideoEditorDlg::OnSliderMoved() {
    start_ = Seconds(slider_->selFirst());
    end_ = Seconds(slider_->selLast());
    startText_ = FormatDurationCompact(start_);
    endText_ = FormatDurationCompact(end_);
    ShowLength("Marked Time Length: ");
    LoadControls();
}

void CVideoEditorDlg::OnStartFocusLost() {
    if (judging_ || closing_) {
        return;
    }
    // Stays set until Refuse() has moved the focus back. When the user tabs from the start to the
    // end field and the start is refused, the end field loses the focus in turn, and its handler
    // must return at once.
    judging_ = true;
    SaveControls();
    const int a = ParseDurationCompact(startText_);
    // A negative result is tested before the cast, which would turn it into a huge number.
    if (a < 0 || static_cast<uint32_t>(a) >= end_) {
        Refuse(kStartError, startText_, start_, startEdit_);
    } else {
        start_ = static_cast<uint32_t>(a);
        slider_->SetSelection(start_, end_);
        // Comes after the slider update, so this caption stands even if the slider's notice has
        // just written the other one.
        ShowLength("Length: ");
    }
    judging_ = false;
}

void CVideoEditorDlg::OnEndFocusLost() {
    if (judging_ || closing_) {
        return;
    }
    judging_ = true;
    SaveControls();
    const int a = ParseDurationCompact(endText_);
    const auto value = static_cast<uint32_t>(a);
    // A parse result of -1 casts to 4294967295 and is caught by the upper limit for any shorter
    // duration. The end may equal the duration but not the start: with start 10 and duration 60,
    // 11 to 60 are accepted.
    if (value <= start_ || value > duration_) {
        Refuse(kEndError, endText_, end_, endEdit_);
    } else {
        end_ = value;
        slider_->SetSelection(start_, end_);
        ShowLength("Length: ");
    }
    judging_ = false;
}

void CVideoEditorDlg::accept() {
    // Two equal times can still come from the slider or the caller, since only typed values are
    // checked against each other.
    if (end_ == start_) {
        Say(kEqualError);
        return;
    }
    SaveControls();
    QDialog::accept();
}

void CVideoEditorDlg::done(int result) {
    // Hiding moves the focus out of a field; that is no edit to judge.
    closing_ = true;
    QDialog::done(result);
}
