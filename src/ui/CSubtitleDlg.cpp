/*
 * Lets the user pick a subtitle file, charset and text size for one video and finds a font to
 * match. The command function copies the item's settings into the dialog's public members, runs
 * it, and copies the results back only after OK. The dialog loads those members into its controls
 * at the first show rather than in the constructor, because the caller fills them in between.
 * Accepting checks the file and looks up the font; a refusal shows a message and leaves the dialog
 * open.
 */
#include "CSubtitleDlg.h"
#include "LocalText.h"

#include <QComboBox>
#include <QDialogButtonBox>
#include <QDir>
#include <QFileDialog>
#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <utility>

#include "app/Prompter.h"
#include "platform/PathUtils.h"
#include "platform/RegularFile.h"
#include "sources/SubtitleCharsets.h"
#include "ui/SourceRowsModel.h"

namespace {

// The extensions in brackets before the first bar are only label text; the patterns after it do
// the filtering, so a new extension belongs in both places.
const char kSubtitleFilter[] =
    "All Files(*.srt,*.sub,*.ssa,*.ass,*.smi)|*.srt;*.sub;*.ssa;*.ass;*.smi;||";

// "Name|pattern;pattern;|...||" as Qt name filters "Name (pattern pattern)".
QStringList NameFilters(const QString& filter) {
    const QStringList parts = filter.split('|');
    QStringList out;
    // Takes the parts in pairs and stops at the first empty name, which the closing "||" yields.
    // "A|*.x;*.y;||" splits into "A", "*.x;*.y;", "" and "", and gives the single filter "A (*.x
    // *.y)". SkipEmptyParts drops the empty piece after the last semicolon, which would otherwise
    // leave a trailing space.
    for (int i = 0; i + 1 < parts.size() && !parts[i].isEmpty(); i += 2) {
        out << QString("%1 (%2)").arg(parts[i],
                                      parts[i + 1].split(';', Qt::SkipEmptyParts).join(' '));
    }
    return out;
}

}  // namespace

CSubtitleDlg::CSubtitleDlg(QWidget* parent, Prompter& prompter, std::string appTitle,
                           std::string windowsFolder)
    : QDialog(parent),
      prompter_(prompter),
      appTitle_(std::move(appTitle)),
      windowsFolder_(std::move(windowsFolder)),
      videoEdit_(new QLineEdit(this)),
      subtitleEdit_(new QLineEdit(this)),
      charsetCombo_(new QComboBox(this)),
      textSizeCombo_(new QComboBox(this)),
      openButton_(new QPushButton("&Open", this)) {
    setObjectName("CSubtitleDlg");
    setWindowTitle("Subtitle Configration");
    videoEdit_->setReadOnly(true);
    subtitleEdit_->setReadOnly(true);
    // Entries go in by table order, so a combo index is itself the charset number that the font
    // lookup and the source item use. Sorting or filtering the list would break that.
    for (const SubtitleCharset& c : SubtitleCharsetTable) {
        charsetCombo_->addItem(QString::fromUtf8(c.entry.data(), static_cast<int>(c.entry.size())));
    }
    for (const std::string_view size : kSubtitleTextSizes) {
        textSizeCombo_->addItem(QString::fromUtf8(size.data(), static_cast<int>(size.size())));
    }

    auto* grid = new QGridLayout(this);
    grid->addWidget(new QLabel("Video File:", this), 0, 0);
    grid->addWidget(videoEdit_, 0, 1, 1, 2);
    grid->addWidget(new QLabel("Subtitle Charset:", this), 1, 0);
    grid->addWidget(charsetCombo_, 1, 1, 1, 2);
    grid->addWidget(new QLabel("Subtitle Text Size:", this), 2, 0);
    grid->addWidget(textSizeCombo_, 2, 1, 1, 2);
    grid->addWidget(new QLabel("Subtitle File:", this), 3, 0);
    grid->addWidget(subtitleEdit_, 3, 1);
    grid->addWidget(openButton_, 3, 2);
    auto* buttons = new QDialogButtonBox(this);
    buttons->addButton("OK", QDialogButtonBox::AcceptRole)->setObjectName("OK");
    buttons->addButton("Cancel", QDialogButtonBox::RejectRole)->setObjectName("Cancel");
    grid->addWidget(buttons, 4, 0, 1, 3);
    grid->setColumnMinimumWidth(1, 260);

    connect(openButton_, &QPushButton::clicked, this, &CSubtitleDlg::OnOpen);
    connect(buttons, &QDialogButtonBox::accepted, this, &CSubtitleDlg::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &CSubtitleDlg::reject);
}

void CSubtitleDlg::showEvent(QShowEvent* event) {
    // A dialog can be shown more than once, for instance after being hidden. Loading the members
    // again would overwrite what the user has picked so far.
    if (!initialised_) {
        initialised_ = true;
        InitDialog();
    }
    QDialog::showEvent(event);
}

void CSubtitleDlg::InitDialog() {
    videoEdit_->setText(Local(videoFile_));
    subtitleEdit_->setText(Local(subtitleFile_));
    // A charset outside the table, such as the -1 of an item never configured, is replaced by a
    // proposal. It reaches the item only if the user presses OK.
    if (charset_ < 0 || charset_ >= kSubtitleCharsets) {
        charset_ = ProposeSubtitleCharset();
    }
    // The list position is the size less the base; accept() adds the base back.
    textSizeCombo_->setCurrentIndex(textSize_ - kSubtitleTextSizeBase);
    charsetCombo_->setCurrentIndex(charset_);
}

void CSubtitleDlg::OnOpen() {
    QFileDialog dialog(this, "Open subtitle file");
    dialog.setObjectName("OpenSubtitleDialog");
    dialog.setOption(QFileDialog::DontUseNativeDialog, true);
    dialog.setFileMode(QFileDialog::ExistingFile);
    dialog.setAcceptMode(QFileDialog::AcceptOpen);
    dialog.setNameFilters(NameFilters(kSubtitleFilter));
    dialog.setDirectory(Local(GetFolderOfPath(videoFile_)));
    dialog.selectFile(QString());
    // Cancelling keeps the file chosen before.
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty()) {
        return;
    }
    // The path is kept as a byte string in the local 8-bit encoding with the platform's
    // separators, and is turned back into a QString for display only.
    subtitleFile_ =
        QDir::toNativeSeparators(dialog.selectedFiles().first()).toLocal8Bit().toStdString();
    subtitleEdit_->setText(Local(subtitleFile_));
}

void CSubtitleDlg::accept() {
    if (subtitleFile_.empty()) {
        prompter_.Show("Please select a subtitle file!", appTitle_, Prompter::Buttons::Ok,
                       Prompter::Icon::None);
        return;
    }
    // A folder or a device would reach FFmpeg only to fail there with a message of its own.
    if (const std::string why = RegularFileRefusal(subtitleFile_); !why.empty()) {
        prompter_.Show("The subtitle file cannot be used:\n" + why, appTitle_,
                       Prompter::Buttons::Ok, Prompter::Icon::Warning);
        return;
    }
    const int charset = charsetCombo_->currentIndex();
    const SubtitleFontChoice found = FindSubtitleFont(charset, windowsFolder_);
    // This member is set before the font is known, the other results after it. That does no harm
    // to the item, as the caller reads them only when the dialog was accepted.
    codePage_ = found.codePage;
    // An empty font file means that none was found for this charset; the dialog stays open so that
    // the user can choose another.
    if (found.fontFile.empty()) {
        prompter_.Show(kFontLoadFailed, appTitle_, Prompter::Buttons::Ok, Prompter::Icon::None);
        return;
    }
    fontFile_ = found.fontFile;
    charset_ = charset;
    textSize_ = textSizeCombo_->currentIndex() + kSubtitleTextSizeBase;
    QDialog::accept();
}

void RunSubtitleCommand(QWidget* parent, SourceRowsModel& rows, const std::vector<int>& selected,
                        Prompter& prompter, const std::string& appTitle,
                        const std::string& windowsFolder) {
    auto show = [&](const char* text) {
        prompter.Show(text, appTitle, Prompter::Buttons::Ok, Prompter::Icon::None);
    };
    if (selected.empty()) {
        show("Please select a source video file. ");
        return;
    }
    if (selected.size() > 1) {
        show("Please only select one source video file.  ");
        return;
    }
    // The pointer is used again after the modal loop, so the row's item must stay in place while
    // the dialog is open.
    SourceItem* item = rows.item(selected.front());
    CSubtitleDlg dlg(parent, prompter, appTitle, windowsFolder);
    dlg.videoFile_ = item->path;
    dlg.subtitleFile_ = item->subtitleFile;
    dlg.charset_ = item->subtitleCharset;
    dlg.textSize_ = item->subtitleTextSize;
    // Nothing has been written to the item up to here, so Cancel leaves its settings as they were.
    if (dlg.exec() != QDialog::Accepted) {
        return;
    }
    item->subtitleCodePage = dlg.codePage_;
    item->subtitleFile = dlg.subtitleFile_;
    item->subtitleFont = dlg.fontFile_;
    item->subtitleCharset = dlg.charset_;
    item->subtitleTextSize = dlg.textSize_;
}
