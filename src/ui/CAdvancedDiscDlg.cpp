/*
 * Extends the general advanced dialog with the rows a disc profile needs, and picks which of the
 * two dialogs to run. The base constructor has already built the form, so the new rows follow the
 * general ones; storing on OK stays with the base class, which learns of the chapter list through
 * chapter_.
 */
#include "CAdvancedDiscDlg.h"

#include <QComboBox>
#include <QFormLayout>
#include <QLabel>

#include "profiles/AdvancedChoices.h"

namespace {

// A one-entry list with the slot's text; none when the slot is empty or out of the list.
template <std::size_t N>
QComboBox* SingleEntry(QWidget* parent, const TextList<N>& list, int slot) {
    auto* combo = new QComboBox(parent);
    const std::string& entry = ListEntry(list, slot);
    if (!entry.empty()) {
        combo->addItem(QString::fromLocal8Bit(entry.data(), static_cast<qsizetype>(entry.size())));
        combo->setCurrentIndex(0);
    }
    return combo;
}

}  // namespace

CAdvancedDiscDlg::CAdvancedDiscDlg(QWidget* parent, const ProfileRecord& profile,
                                   ProfileChoice& choice, AppSettings& settings)
    : CAdvancedDlg(parent, profile, choice, settings) {
    // Size and frame rate are both looked up by the TV type slot, so they belong together. They
    // are for show: accept() in the base class does not read them.
    size_ = SingleEntry(this, profile.video_size, choice.video_tvtype);
    frameRate_ = SingleEntry(this, profile.video_frame, choice.video_tvtype);
    form_->addRow("Width/Height:", size_);
    form_->addRow("Frame Rate:", frameRate_);

    chapterLabel_ = new QLabel("DVD Chapter:", this);
    chapterList_ = new QComboBox(this);
    for (const char* entry : kChapterEntries) {
        chapterList_->addItem(entry);
    }
    chapterList_->setCurrentIndex(OpeningPositions(profile, choice, settings).chapter);
    form_->addRow(chapterLabel_, chapterList_);
    const bool dvdImage = IsDvdImageProfile(profile.profile_shortname);
    form_->setRowVisible(chapterList_, dvdImage);
    if (dvdImage) {
        // chapter_ stays null for other discs, which makes accept() pass -1 as the chapter
        // although the hidden list has a selection.
        chapter_ = chapterList_;
    }
}

void RunAdvancedDialog(QWidget* parent, const ProfileRecord& profile, ProfileChoice& choice,
                       AppSettings& settings) {
    if (IsDiscProfile(profile.profile_shortname)) {
        CAdvancedDiscDlg(parent, profile, choice, settings).exec();
    } else {
        CAdvancedDlg(parent, profile, choice, settings).exec();
    }
}
