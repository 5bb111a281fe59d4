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
#include "sources/SubtitleCharsets.h"
#include "ui/SourceRowsModel.h"

namespace {

const char kSubtitleFilter[] =
    "All Files(*.srt,*.sub,*.ssa,*.ass,*.smi)|*.srt;*.sub;*.ssa;*.ass;*.smi;||";

// "Name|pattern;pattern;|...||" as Qt name filters "Name (pattern pattern)".
QStringList NameFilters(const QString& filter) {
    const QStringList parts = filter.split('|');
    QStringList out;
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
    if (!initialised_) {
        initialised_ = true;
        InitDialog();
    }
    QDialog::showEvent(event);
}

void CSubtitleDlg::InitDialog() {
    videoEdit_->setText(Local(m_videoFile));
    subtitleEdit_->setText(Local(m_subtitleFile));
    if (m_charset < 0 || m_charset >= kSubtitleCharsets) {
        m_charset = ProposeSubtitleCharset();
    }
    textSizeCombo_->setCurrentIndex(m_textSize - kSubtitleTextSizeBase);
    charsetCombo_->setCurrentIndex(m_charset);
}

void CSubtitleDlg::OnOpen() {
    QFileDialog dialog(this, "Open subtitle file");
    dialog.setObjectName("OpenSubtitleDialog");
    dialog.setOption(QFileDialog::DontUseNativeDialog, true);
    dialog.setFileMode(QFileDialog::ExistingFile);
    dialog.setAcceptMode(QFileDialog::AcceptOpen);
    dialog.setNameFilters(NameFilters(kSubtitleFilter));
    dialog.setDirectory(Local(GetFolderOfPath(m_videoFile)));
    dialog.selectFile(QString());
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty()) {
        return;
    }
    m_subtitleFile =
        QDir::toNativeSeparators(dialog.selectedFiles().first()).toLocal8Bit().toStdString();
    subtitleEdit_->setText(Local(m_subtitleFile));
}

void CSubtitleDlg::accept() {
    if (m_subtitleFile.empty()) {
        prompter_.Show("Please select a subtitle file!", appTitle_, Prompter::Buttons::Ok,
                       Prompter::Icon::None);
        return;
    }
    const int charset = charsetCombo_->currentIndex();
    const SubtitleFontChoice found = FindSubtitleFont(charset, windowsFolder_);
    m_codePage = found.codePage;
    if (found.fontFile.empty()) {
        prompter_.Show(kFontLoadFailed, appTitle_, Prompter::Buttons::Ok, Prompter::Icon::None);
        return;
    }
    m_fontFile = found.fontFile;
    m_charset = charset;
    m_textSize = textSizeCombo_->currentIndex() + kSubtitleTextSizeBase;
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
    SourceItem* item = rows.item(selected.front());
    CSubtitleDlg dlg(parent, prompter, appTitle, windowsFolder);
    dlg.m_videoFile = item->path;
    dlg.m_subtitleFile = item->subtitleFile;
    dlg.m_charset = item->subtitleCharset;
    dlg.m_textSize = item->subtitleTextSize;
    if (dlg.exec() != QDialog::Accepted) {
        return;
    }
    item->subtitleCodePage = dlg.m_codePage;
    item->subtitleFile = dlg.m_subtitleFile;
    item->subtitleFont = dlg.m_fontFile;
    item->subtitleCharset = dlg.m_charset;
    item->subtitleTextSize = dlg.m_textSize;
}
