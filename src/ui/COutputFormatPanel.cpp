/*
 * Shows the selected output profile in a set of boxes and writes the user's choices back to the
 * shared settings. FillFormatCombo() must run first: it sizes the choices and lists the formats,
 * then ShowSelectedProfile() fills the other boxes from the profile and its stored choice. Store()
 * goes the other way, from boxes to choice. While code fills the boxes, filling_ is set so that
 * the change handlers don't take it for user input. The window takes part through the hooks, of
 * which commit must always be set.
 */
#include "COutputFormatPanel.h"

#include "LocalText.h"

#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

#include "CCustomResolutionDlg.h"
#include "DialogUnits.h"
#include "app/AppGlobals.h"
#include "app/Prompter.h"
#include "profiles/FormatPanel.h"
#include "profiles/SelectedProfile.h"

namespace {

// Fills entry by entry up to the list's first empty slot and selects the stored position, or the
// first entry when the stored one names none.
template <std::size_t N>
void FillList(QComboBox* combo, const TextList<N>& list, int selected) {
    // Clearing and adding entries moves the current index and emits change signals, so callers set
    // filling_ around this.
    combo->clear();
    const int n = ListLength(list);
    for (int i = 0; i < n; ++i) {
        combo->addItem(Local(list[static_cast<std::size_t>(i)]));
    }
    combo->setCurrentIndex(n == 0 ? -1 : UsableListIndex(selected, n));
}

// A list position to store: the combo's, or 0 when nothing is selected.
int Position(const QComboBox* combo) {
    return combo->currentIndex() < 0 ? 0 : combo->currentIndex();
}

}  // namespace

// Frame rate and TV type share one rectangle, and so do the size box and the disc label;
// ShowSelectedProfile() decides which of each pair is visible. The boxes with no connection here
// are simply read by Store().
COutputFormatPanel::COutputFormatPanel(QWidget* parent, const DialogUnits& du, AppGlobals& globals,
                                       Prompter& prompter, Hooks hooks)
    : QWidget(parent), globals_(globals), prompter_(prompter), hooks_(std::move(hooks)) {
    setObjectName("OutputFormatPanel");
    auto label = [&](const char* text, int x, int y, int w) {
        auto* l = new QLabel(text, this);
        l->setGeometry(du.rect(x, y + 2, w, 10));
        return l;
    };
    auto combo = [&](const char* name, int x, int y, int w) {
        auto* c = new QComboBox(this);
        c->setObjectName(name);
        c->setGeometry(du.rect(x, y, w, 13));
        return c;
    };
    label("Output Format:", 4, 0, 52);
    format_ = combo("OutputFormat", 56, 0, 270);
    format_->setMaxVisibleItems(20);
    advanced_ = new QPushButton("Advanced", this);
    advanced_->setObjectName("Advanced");
    advanced_->setGeometry(du.rect(330, 0, 86, 13));
    // A push button in a dialog is an auto-default by default, and Enter could then press it.
    advanced_->setAutoDefault(false);

    label("Video Quality:", 4, 16, 52);
    // Wide enough for the disc entries, such as "210 Minutes per DVD".
    videoQuality_ = combo("VideoQuality", 56, 16, 92);
    label("Audio Quality:", 152, 16, 48);
    audioQuality_ = combo("AudioQuality", 202, 16, 70);
    rateLabel_ = label("FrameRate:", 276, 16, 46);
    frameRate_ = combo("FrameRate", 324, 16, 92);
    tvType_ = combo("TvType", 324, 16, 92);

    sizeLabel_ = label("Width/Height:", 4, 32, 52);
    size_ = combo("WidthHeight", 56, 32, 92);
    discLabel_ = new QLineEdit(this);
    discLabel_->setObjectName("DiscLabel");
    discLabel_->setMaxLength(255);
    discLabel_->setGeometry(du.rect(56, 32, 92, 13));
    label("Aspect Ratio:", 152, 32, 48);
    aspect_ = combo("AspectRatio", 202, 32, 70);
    letterbox_ = new QCheckBox("Add letter box to keep aspect ratio", this);
    letterbox_->setObjectName("Letterbox");
    letterbox_->setGeometry(du.rect(276, 32, 140, 13));

    // Screen readers name each box by the label beside it, not by its current entry.
    const std::pair<QWidget*, const char*> named[] = {
        {format_, "Output Format"},
        {videoQuality_, "Video Quality"},
        {audioQuality_, "Audio Quality"},
        {frameRate_, "Frame Rate"},
        {tvType_, "TV Type"},
        {size_, "Width/Height"},
        {discLabel_, "Disc Lable"},
        {aspect_, "Aspect Ratio"},
        {advanced_, "Advanced"},
        {letterbox_, "Add letter box to keep aspect ratio"}};
    for (const auto& [widget, name] : named) {
        widget->setAccessibleName(name);
    }
    connect(format_, &QComboBox::currentIndexChanged, this, &COutputFormatPanel::OnFormatChanged);
    connect(videoQuality_, &QComboBox::currentIndexChanged, this,
            &COutputFormatPanel::OnVideoQualityChanged);
    connect(tvType_, &QComboBox::currentIndexChanged, this, &COutputFormatPanel::OnTvTypeChanged);
    connect(size_, &QComboBox::currentIndexChanged, this, &COutputFormatPanel::OnSizeChanged);
    connect(advanced_, &QPushButton::clicked, this, &COutputFormatPanel::OnAdvanced);
}

const ProfileRecord* COutputFormatPanel::SelectedProfile() const {
    return globals_.profiles.at(globals_.settings.OutputFormat);
}

int COutputFormatPanel::ComboPosToProfile() const {
    return ::ComboPosToProfile(globals_.choices, globals_.profiles.count(),
                               format_->currentIndex());
}

void COutputFormatPanel::FillFormatCombo() {
    filling_ = true;
    format_->clear();
    const int count = globals_.profiles.count();
    // The choices stand parallel to the profiles; every index below relies on it.
    if (globals_.choices.size() < static_cast<std::size_t>(count)) {
        globals_.choices.resize(static_cast<std::size_t>(count));
    }
    // Hidden profiles get no entry, so combo positions and profile indexes differ: with
    // showprofile 1, 0, 1 the third profile, index 2, stands at position 1. Convert with
    // ComboPosToProfile() and ProfileToComboPos() and don't use one as the other.
    for (int i = 0; i < count; ++i) {
        if (globals_.choices[static_cast<std::size_t>(i)].showprofile == 1) {
            format_->addItem(Local(globals_.profiles.records[static_cast<std::size_t>(i)].name));
        }
    }
    const std::string toggle = ToggleEntryText(globals_.choices, count);
    if (!toggle.empty()) {
        format_->addItem(Local(toggle));
    }
    format_->setCurrentIndex(
        ProfileToComboPos(globals_.choices, count, globals_.settings.OutputFormat));
    filling_ = false;
    ShowSelectedProfile();
    // Remembered so that picking the toggle entry can return to this profile.
    lastFormatIndex_ = globals_.settings.OutputFormat;
}

// Makes the profile at the combo's position the selected one and fills the boxes from its stored
// choice. When the position names no profile, the settings and boxes stay as they were and the
// profileShown hook does not run.
void COutputFormatPanel::ShowSelectedProfile() {
    const int index = ComboPosToProfile();
    const ProfileRecord* p = globals_.profiles.at(index);
    if (p == nullptr) {
        return;
    }
    // This must come before the boxes are filled, since FillSingleSize() finds its profile through
    // this setting.
    globals_.settings.OutputFormat = index;
    const ProfileChoice& c = globals_.choices[static_cast<std::size_t>(index)];
    filling_ = true;
    FillList(videoQuality_, p->video_quality, c.video_quality);
    const std::string& shortname = p->profile_shortname;
    if (IsDiscProfile(shortname)) {
        const bool image = IsDiscImageProfile(shortname);
        sizeLabel_->setText(image ? "Disc Lable:" : "Width/Height:");
        discLabel_->setVisible(image);
        size_->setVisible(!image);
        FillList(tvType_, p->video_tvtype, c.video_tvtype);
        // On a disc the TV type fixes the frame size, so the size list is read by TV type
        // position: type 1 shows only video_size entry 1.
        FillSingleSize(Position(tvType_));
        frameRate_->hide();
        tvType_->show();
        rateLabel_->setText("TV Type:");
    } else {
        size_->show();
        discLabel_->hide();
        sizeLabel_->setText("Width/Height:");
        FillList(size_, p->video_size, c.video_size);
        // A stored width of 0 means that no custom size was entered yet. With 720 and 480 the
        // entry reads "Custom (720x480)", which still starts with "Custom" as OnSizeChanged()
        // requires.
        if (size_->count() > 1 && size_->itemText(1).startsWith("Custom") && c.custom_width != 0) {
            size_->setItemText(1,
                               QString("Custom (%1x%2)").arg(c.custom_width).arg(c.custom_height));
        }
        FillList(frameRate_, p->video_frame, c.video_frame);
        frameRate_->show();
        tvType_->hide();
        rateLabel_->setText("Frame Rate:");
    }
    letterbox_->setChecked(c.video_letterbox != 0);
    FillList(aspect_, p->video_aspect, c.video_aspect);
    FillList(audioQuality_, p->audio_quality, c.audio_quality);
    discLabel_->setText(Local(globals_.settings.DiscLabel));
    filling_ = false;
    if (hooks_.profileShown) {
        hooks_.profileShown();
    }
}

void COutputFormatPanel::FillSingleSize(int tvType) {
    const ProfileRecord* p = SelectedProfile();
    // The old flag is put back because this runs both inside ShowSelectedProfile(), which is still
    // filling, and from OnTvTypeChanged(), which is not.
    const bool was = filling_;
    filling_ = true;
    size_->clear();
    if (p != nullptr) {
        const std::string& entry = ListEntry(p->video_size, tvType);
        if (!entry.empty()) {
            size_->addItem(Local(entry));
            size_->setCurrentIndex(0);
        }
    }
    filling_ = was;
}

// Copies the boxes into the choice of the selected profile. The disc label belongs to the settings
// as a whole, so it is stored even when no profile is selected and the result is false.
bool COutputFormatPanel::Store() {
    // Cut whole characters: half of one would name a folder no one typed.
    QString label = discLabel_->text();
    // The box limits characters, but this limit is in bytes: in UTF-8, 200 two-byte letters take
    // 400 bytes and are cut to 127 letters, 254 bytes.
    while (label.toLocal8Bit().size() > 255) {
        label.chop(1);
    }
    globals_.settings.DiscLabel = label.toLocal8Bit().toStdString();
    const ProfileRecord* p = SelectedProfile();
    if (p == nullptr) {
        return false;
    }
    ProfileChoice& c = ChosenChoice(globals_.choices, globals_.settings);
    c.video_quality = Position(videoQuality_);
    // A disc image shows the label in place of the size box, so its stored size is left alone. For
    // other disc profiles the size box holds at most one entry, and 0 is stored.
    if (!IsDiscImageProfile(p->profile_shortname)) {
        c.video_size = Position(size_);
    }
    // Only the visible one of the two boxes belongs to this profile; the other may still hold
    // entries of an earlier one.
    if (IsDiscProfile(p->profile_shortname)) {
        c.video_tvtype = Position(tvType_);
    } else {
        c.video_frame = Position(frameRate_);
    }
    c.video_aspect = Position(aspect_);
    c.video_letterbox = letterbox_->isChecked() ? 1 : 0;
    c.audio_quality = Position(audioQuality_);
    return true;
}

void COutputFormatPanel::OnFormatChanged(int position) {
    if (filling_) {
        return;
    }
    // Commit runs while OutputFormat still names the old profile and the boxes still show its
    // values; after ShowSelectedProfile() both would belong to the new one.
    hooks_.commit();
    const int count = globals_.profiles.count();
    if (count > 6 && position == format_->count() - 1) {
        // The toggle entry: the tree decides; without a new choice the old profile comes back.
        globals_.settings.OutputFormat = lastFormatIndex_;
        // The hook may change which formats are shown and which is selected, so the list is
        // refilled from scratch. Without a hook, the refill still moves the combo off the toggle
        // entry.
        if (hooks_.showHideFormats) {
            hooks_.showHideFormats();
        }
        FillFormatCombo();
        return;
    }
    ShowSelectedProfile();
    lastFormatIndex_ = globals_.settings.OutputFormat;
}

void COutputFormatPanel::OnVideoQualityChanged() {
    if (filling_) {
        return;
    }
    hooks_.commit();
    if (hooks_.qualityChanged) {
        hooks_.qualityChanged();
    }
}

void COutputFormatPanel::OnTvTypeChanged(int position) {
    if (!filling_) {
        FillSingleSize(position);
    }
}

// Asks for the numbers when the user picks the "Custom" entry in second place. They go straight
// into the choice, since Store() saves only the position in the list.
void COutputFormatPanel::OnSizeChanged(int position) {
    const ProfileRecord* p = SelectedProfile();
    if (filling_ || p == nullptr || position != 1 || !size_->itemText(1).startsWith("Custom")) {
        return;
    }
    ProfileChoice& c = ChosenChoice(globals_.choices, globals_.settings);
    CCustomResolutionDlg dlg(this, c.custom_width, c.custom_height, prompter_, globals_.appTitle);
    // Set before the dialog runs, so that index changes made until it is cleared don't open a
    // second one.
    filling_ = true;
    if (dlg.exec() == QDialog::Accepted) {
        c.custom_width = dlg.width();
        c.custom_height = dlg.height();
        size_->setItemText(1, QString("Custom (%1x%2)").arg(c.custom_width).arg(c.custom_height));
        size_->setCurrentIndex(1);
    } else if (c.custom_width == 0) {
        // Cancelling with no earlier custom size falls back to the first entry; with one, "Custom"
        // stays selected and keeps its old numbers.
        size_->setCurrentIndex(0);
    }
    filling_ = false;
}

void COutputFormatPanel::Message(const char* text) {
    prompter_.Show(text, globals_.appTitle, Prompter::Buttons::Ok, Prompter::Icon::None);
}

void COutputFormatPanel::OnAdvanced() {
    // Commit comes first so that the advanced hook finds the current boxes in the settings.
    hooks_.commit();
    const ProfileRecord* p = SelectedProfile();
    if (p == nullptr) {
        Message(kNoOutputFormatSettings);
        return;
    }
    if (hooks_.advanced) {
        hooks_.advanced(*p);
    }
}

// Returns 1 when the batch may go on and 0 after telling the user what is wrong. It tests the text
// now in the box, not the stored label, and profiles other than disc images pass unread.
int COutputFormatPanel::ValidateDiscLabel() {
    const ProfileRecord* p = SelectedProfile();
    if (p == nullptr || !IsDiscImageProfile(p->profile_shortname)) {
        return 1;
    }
    switch (CheckDiscLabel(discLabel_->text().toLocal8Bit().toStdString())) {
        case 1:
            Message(kDiscLabelEmpty);
            return 0;
        case 2:
            Message(kDiscLabelCharacters);
            return 0;
        case 3:
            Message(kDiscLabelControl);
            return 0;
        default:
            return 1;
    }
}

// Hidden boxes are switched too, so a box that a later profile brings into view has the right
// state.
void COutputFormatPanel::SetControlsEnabled(bool enabled) {
    for (QWidget* w : std::initializer_list<QWidget*>{format_, advanced_, videoQuality_,
                                                      audioQuality_, frameRate_, tvType_, size_,
                                                      discLabel_, aspect_, letterbox_}) {
        w->setEnabled(enabled);
    }
}
