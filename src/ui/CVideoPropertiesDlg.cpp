/*
 * Shows the properties of one source item and lets the user choose its tracks, subtitle charset
 * and text size. The dialog works on its own copy of the item and never writes to the caller's;
 * the choices are kept in members that the caller reads after OK. The constructor builds the
 * controls, the first show fills in the tracks and current choices, and accepting turns list
 * positions back into item values. A failed font lookup keeps the dialog open.
 */
#include "CVideoPropertiesDlg.h"

#include <QComboBox>
#include <QDialogButtonBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>
#include <cstring>
#include <utility>

#include "app/Prompter.h"
#include "sources/LanguageTable.h"
#include "sources/SubtitleCharsets.h"

namespace {

// The text sits in a fixed-size array that may be filled to its last byte, so the length search is
// bounded by the capacity and does not depend on a terminating zero.
QString Field(const char* text, std::size_t capacity) {
    return QString::fromUtf8(text, static_cast<int>(strnlen(text, capacity)));
}

}  // namespace

CVideoPropertiesDlg::CVideoPropertiesDlg(QWidget* parent, const SourceItem& item,
                                         Prompter& prompter, std::string appTitle,
                                         std::string windowsFolder)
    : QDialog(parent),
      item_(item),
      prompter_(prompter),
      appTitle_(std::move(appTitle)),
      windowsFolder_(std::move(windowsFolder)),
      audioCombo_(new QComboBox(this)),
      subtitleCombo_(new QComboBox(this)),
      charsetCombo_(new QComboBox(this)),
      textSizeCombo_(new QComboBox(this)) {
    setObjectName("CVideoPropertiesDlg");
    setWindowTitle("Video Properties");
    PropertyGroups groups(this,
                          {"File Location:", "Media Duration:", "File Size:", "Video Codec:",
                           "Video Bitrate:", "Width/Height:", "Framerate:", "Audio Codec:",
                           "Audio Bitrate:", "Sample Rate:", "Channel:"},
                          PropertyTexts(item_, false));
    // The line edits are created by the groups object, which is local; the pointers are kept for
    // the accessor.
    edits_ = groups.edits;
    audioCombo_->setObjectName("Audio Track:");
    subtitleCombo_->setObjectName("Subtitle Track:");
    charsetCombo_->setObjectName("Subtitle Charset:");
    textSizeCombo_->setObjectName("Subtitle Text Size:");
    // Read once, before anything is added: the label extends the grid, and a second call would put
    // the combo box one row below its label.
    const int audioRow = groups.audioGrid->rowCount();
    groups.audioGrid->addWidget(new QLabel("Audio Track:", groups.audio), audioRow, 0);
    groups.audioGrid->addWidget(audioCombo_, audioRow, 1);

    auto* subtitle = new QGroupBox("Subtitle", this);
    auto* grid = new QGridLayout(subtitle);
    grid->addWidget(new QLabel("Subtitle Track:", subtitle), 0, 0);
    grid->addWidget(subtitleCombo_, 0, 1);
    grid->addWidget(new QLabel("Subtitle Charset:", subtitle), 1, 0);
    grid->addWidget(charsetCombo_, 1, 1);
    grid->addWidget(new QLabel("Subtitle Text Size:", subtitle), 2, 0);
    grid->addWidget(textSizeCombo_, 2, 1);
    grid->setColumnMinimumWidth(1, 240);
    // Filled in table order, because the list position serves as the charset number.
    for (const SubtitleCharset& c : SubtitleCharsetTable) {
        charsetCombo_->addItem(QString::fromUtf8(c.entry.data(), static_cast<int>(c.entry.size())));
    }
    for (const std::string_view size : kSubtitleTextSizes) {
        textSizeCombo_->addItem(QString::fromUtf8(size.data(), static_cast<int>(size.size())));
    }

    auto* layout = new QVBoxLayout(this);
    layout->addWidget(groups.general);
    layout->addWidget(groups.video);
    layout->addWidget(groups.audio);
    layout->addWidget(subtitle);
    auto* buttons = new QDialogButtonBox(this);
    buttons->addButton("OK", QDialogButtonBox::AcceptRole)->setObjectName("OK");
    buttons->addButton("Cancel", QDialogButtonBox::RejectRole)->setObjectName("Cancel");
    layout->addWidget(buttons);
    connect(buttons, &QDialogButtonBox::accepted, this, &CVideoPropertiesDlg::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
}

void CVideoPropertiesDlg::showEvent(QShowEvent* event) {
    // Runs on the first show only. A second run would append the tracks to the lists again and
    // discard the user's choices.
    if (!initialised_) {
        initialised_ = true;
        InitDialog();
    }
    QDialog::showEvent(event);
}

void CVideoPropertiesDlg::InitDialog() {
    // This entry takes position 0, which shifts the subtitle tracks by one: choice -1 selects it,
    // and choice 2 selects position 3.
    subtitleCombo_->addItem("No Subtitle");
    for (const StreamInfo& s : item_.streams) {
        // An entry of this kind ends the used part of the list; whatever follows is not read.
        if (s.kind == StreamInfo::kEnd) {
            break;
        }
        if (s.kind != StreamInfo::kAudio && s.kind != StreamInfo::kSubtitle) {
            continue;
        }
        // The number shown is the stream's id, but the stored choice is the position among tracks
        // of the same kind. With video, audio, subtitle, audio, the second audio track is choice
        // 1, although it is the fourth stream.
        const QString entry = QString("%1   %2   %3")
                                  .arg(s.id)
                                  .arg(QString::fromStdString(LanguageName(std::string_view(
                                      s.language, strnlen(s.language, sizeof s.language)))))
                                  .arg(Field(s.title, sizeof s.title));
        (s.kind == StreamInfo::kAudio ? audioCombo_ : subtitleCombo_)->addItem(entry);
    }
    // A combo box selects its first entry by itself; a choice out of the list selects none.
    auto select = [](QComboBox* combo, int index) {
        combo->setCurrentIndex(index >= 0 && index < combo->count() ? index : -1);
    };
    select(audioCombo_, item_.audioChoice);
    select(subtitleCombo_, item_.subtitleChoice + 1);
    int charset = item_.subtitleCharset;
    // An item without a valid charset gets a proposal, so the list opens with a usable suggestion.
    if (charset < 0 || charset >= kSubtitleCharsets) {
        charset = ProposeSubtitleCharset();
    }
    select(charsetCombo_, charset);
    select(textSizeCombo_, item_.subtitleTextSize - kSubtitleTextSizeBase);
}

void CVideoPropertiesDlg::accept() {
    audioChoice_ = audioCombo_->currentIndex();
    // Undoes the shift made when the list was filled: position 0 gives -1 and position 3 gives 2.
    // A list with nothing selected gives -1 as well, the same as no subtitle.
    subtitleChoice_ = subtitleCombo_->currentIndex() < 0 ? -1 : subtitleCombo_->currentIndex() - 1;
    const SubtitleFontChoice found =
        FindSubtitleFont(charsetCombo_->currentIndex(), windowsFolder_);
    // The lookup is made whichever subtitle track is chosen, "No Subtitle" included. On failure
    // the two track choices are already stored but the charset, size and font are not, so the
    // results form a set only after OK.
    if (found.fontFile.empty()) {
        prompter_.Show(kFontLoadFailed, appTitle_, Prompter::Buttons::Ok, Prompter::Icon::None);
        return;
    }
    codePage_ = found.codePage;
    fontFile_ = found.fontFile;
    charset_ = charsetCombo_->currentIndex();
    textSize_ = textSizeCombo_->currentIndex() + kSubtitleTextSizeBase;
    QDialog::accept();
}
