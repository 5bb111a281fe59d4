/*
 * Shows a profile's codec, sample rate and volume lists and stores the picked positions on OK.
 * OpeningPositions supplies the rows to select at the start, and StoreAdvanced takes the rows
 * selected at the end; Cancel skips the store, so the caller's data stays as it was. The choice
 * and the settings are held by reference and must outlive the dialog.
 */
#include "CAdvancedDlg.h"

#include "LocalText.h"

#include <QComboBox>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QPushButton>
#include <QVBoxLayout>

#include "profiles/AdvancedChoices.h"

namespace {

// Fills a combo in list order, so a combo row equals the list position that accept() later reads
// back. A selected value of -1 leaves the combo without a selection.
template <std::size_t N>
QComboBox* ListCombo(QWidget* parent, const TextList<N>& list, int selected) {
    auto* combo = new QComboBox(parent);
    for (int i = 0; i < ListLength(list); ++i) {
        combo->addItem(Local(list[static_cast<std::size_t>(i)]));
    }
    combo->setCurrentIndex(selected);
    return combo;
}

}  // namespace

CAdvancedDlg::CAdvancedDlg(QWidget* parent, const ProfileRecord& profile, ProfileChoice& choice,
                           AppSettings& settings)
    : QDialog(parent), profile_(profile), choice_(choice), settings_(settings) {
    setWindowTitle("Advanced Settings");
    const AdvancedPositions at = OpeningPositions(profile, choice, settings);
    auto* layout = new QVBoxLayout(this);
    form_ = new QFormLayout;
    layout->addLayout(form_);

    outputFormat_ = new QComboBox(this);
    outputFormat_->addItem(Local(profile.name));
    // The profile is fixed by the caller; this box only displays its name.
    outputFormat_->setEnabled(false);
    videoCodec_ = ListCombo(this, profile.video_codec, at.videoCodec);
    audioCodec_ = ListCombo(this, profile.audio_codec, at.audioCodec);
    sampleRate_ = ListCombo(this, profile.audio_sample, at.audioSample);
    volume_ = new QComboBox(this);
    for (const char* entry : kVolumeEntries) {
        volume_->addItem(entry);
    }
    volume_->setCurrentIndex(at.volume);
    // OK never stores the volume of a keep-format profile, so it cannot be chosen either.
    volume_->setEnabled(!IsKeepFormatProfile(profile.profile_shortname));

    form_->addRow("Output Format:", outputFormat_);
    form_->addRow("Video Codec:", videoCodec_);
    form_->addRow("Audio Codec:", audioCodec_);
    form_->addRow("Sample Rate:", sampleRate_);
    form_->addRow("Audio Volume:", volume_);

    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    buttons->button(QDialogButtonBox::Ok)->setDefault(true);
    connect(buttons, &QDialogButtonBox::accepted, this, &CAdvancedDlg::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    layout->addWidget(buttons);
}

// Collects positions, not texts; a combo with nothing selected reports -1. The store comes before
// QDialog::accept(), so the caller finds the new values once exec() returns.
void CAdvancedDlg::accept() {
    AdvancedPositions p;
    p.videoCodec = videoCodec_->currentIndex();
    p.audioCodec = audioCodec_->currentIndex();
    p.audioSample = sampleRate_->currentIndex();
    p.volume = volume_->currentIndex();
    // Only a derived dialog sets chapter_, after this class's constructor has run; -1 stands for
    // no chapter list.
    p.chapter = chapter_ != nullptr ? chapter_->currentIndex() : -1;
    StoreAdvanced(profile_, p, choice_, settings_);
    QDialog::accept();
}
