#include "CConverterDlg.h"

#include "LocalText.h"

#include <QApplication>
#include <QCloseEvent>
#include <QCollator>
#include <QDesktopServices>
#include <QDir>
#include <QFileDialog>
#include <QFrame>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMimeData>
#include <QProgressBar>
#include <QPushButton>
#include <QResource>
#include <QShowEvent>
#include <QTableView>
#include <QToolButton>
#include <QUrl>
#include <algorithm>
#include <cstring>
#include <filesystem>
#include <iostream>

#include "CAboutDlg.h"
#include "CAdvancedDiscDlg.h"
#include "CFolderBrowser.h"
#include "COutputFormatPanel.h"
#include "CPropertiesDlg.h"
#include "CSettingsDlg.h"
#include "CShowHideFormatsDlg.h"
#include "CShutdownDlg.h"
#include "CSizeRange.h"
#include "CSubtitleDlg.h"
#include "CVideoEditorDlg.h"
#include "DesktopNotifier.h"
#include "DialogUnits.h"
#include "EnginePort.h"
#include "FileHandOverPort.h"
#include "LocalPaths.h"
#include "QtEventPump.h"
#include "QtPrompter.h"
#include "SourceRowsModel.h"
#include "app/AppGlobals.h"
#include "app/AppNames.h"
#include "authoring/DvdAuthoring.h"
#include "authoring/VideoCdAuthoring.h"
#include "engine/BatchEndNotice.h"
#include "engine/DecoderScript.h"
#include "engine/EngineBlock.h"
#include "engine/EngineRunner.h"
#include "engine/OutputNaming.h"
#include "identity/IdentityEdition.h"
#include "platform/FileSystems.h"
#include "platform/PathUtils.h"
#include "platform/PrivateFolders.h"
#include "platform/Process.h"
#include "profiles/SelectedProfile.h"
#include "profiles/SettingsStore.h"
#include "services/ConverterServices.h"
#include "text/TextFormat.h"

namespace {

constexpr const char* kBusyText = "Converting, don't allow this operation!";

// "Video|*.avi;*.mpg|All Files|*.*||" as Qt's file dialog wants it.
QStringList QtNameFilters(const QString& filter) {
    const QStringList parts = filter.split('|');
    QStringList out;
    for (int i = 0; i + 1 < parts.size(); i += 2) {
        if (parts[i].isEmpty()) {
            break;
        }
        QString patterns = parts[i + 1];
        patterns.replace(';', ' ');
        patterns.replace("*.*", "*");
        out << QString("%1 (%2)").arg(parts[i], patterns);
    }
    return out;
}

// The progress area and the row being converted, as the progress messages fill them.
class WindowProgressView : public ProgressView {
public:
    WindowProgressView(QProgressBar* bar, QLabel* text, QLabel* elapsed, SourceRowsModel* rows)
        : bar_(bar), text_(text), elapsed_(elapsed), rows_(rows) {}
    void SetProgressPos(int pos) override { bar_->setValue(pos); }
    void SetRowStatus(int row, const std::string& t) override {
        rows_->SetStatus(row, QString::fromStdString(t));
    }
    void SetProgressText(const std::string& t) override {
        text_->setText(QString::fromStdString(t));
    }
    void SetElapsedText(const std::string& t) override {
        elapsed_->setText(QString::fromStdString(t));
    }

private:
    QProgressBar* bar_;
    QLabel* text_;
    QLabel* elapsed_;
    SourceRowsModel* rows_;
};

}  // namespace

CConverterDlg::CConverterDlg(AppGlobals& globals, std::string programFolder, QWidget* parent)
    : CConverterDlg(globals, ReadIdentityEdition(), std::move(programFolder), parent) {}

CConverterDlg::CConverterDlg(AppGlobals& globals, Edition edition, std::string programFolder,
                             QWidget* parent)
    : QDialog(parent),
      globals_(globals),
      edition_(std::move(edition)),
      programFolder_(std::move(programFolder)),
      notifyWindow_(CurrentProcessId()),
      ownPrompter_(std::make_unique<QtPrompter>(this)),
      prompter_(*ownPrompter_),
      pump_(std::make_unique<QtEventPump>()) {
    setWindowTitle(Local(globals_.appTitle));
    setWindowFlags(Qt::Window | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                   Qt::WindowMinimizeButtonHint | Qt::WindowCloseButtonHint);
    setAcceptDrops(true);

    if (!sharedMemory_.Create(globals_.blockName, EngineBlock::kSize)) {
        std::cerr << "converter: cannot create the engine block " << globals_.blockName << "\n";
    }
    port_ = new EnginePort(globals_.blockName, notifyWindow_, this);
    handOver_ = new FileHandOverPort(this);
    connect(handOver_, &FileHandOverPort::filesHandedOver, this,
            [this](const std::vector<std::string>& files) {
                setWindowState((windowState() & ~Qt::WindowMinimized) | Qt::WindowActive);
                raise();
                activateWindow();
                AddFileArguments(files);
            });

    openUrl_ = [](const QString& url) { QDesktopServices::openUrl(QUrl(url)); };
    BuildLayout();

    clock_ = std::make_unique<SteadyTickClock>();
    noticeClock_ = clock_.get();
    progressView_ =
        std::make_unique<WindowProgressView>(progressBar_, progressText_, elapsedText_, rows_);
    connect(port_, &EnginePort::engineProgress, this, [this](int stage, int progress) {
        OnEngineProgress(stage, progress, services_->batch().progress(), *progressView_, *clock_);
    });
    MakeServices();

    outputFolder_ = globals_.settings.OutputFolder;
    folderBox_->setText(Local(outputFolder_));
    panel_->FillFormatCombo();
}

CConverterDlg::~CConverterDlg() = default;

void CConverterDlg::BuildLayout() {
    QFont font("Arial");
    font.setPointSize(9);
    setFont(font);
    const DialogUnits du(font);
    setFixedSize(du.x(435), du.y(258));

    // Icons come from the icon library beside the program; the company decides which one.
    const bool zumo = edition_.company.starts_with("Zumo");
    QResource::registerResource(Local(programFolder_) + (zumo ? "ZumoIcons.dll" : "TavikIcons.dll"),
                                "/toolbar");
    // With their sizes given, the pictures are read when first drawn, not at start-up.
    auto icon = [zumo](int normal, int hover, int size) {
        QIcon i;
        i.addFile(QString(":/toolbar/icons/%1.png").arg(normal), QSize(size, size));
        if (zumo) {
            i.addFile(QString(":/toolbar/icons/%1.png").arg(hover), QSize(size, size),
                      QIcon::Active);
        }
        return i;
    };
    auto flat = [zumo](QToolButton* b) {
        b->setAutoRaise(true);
        if (zumo) {
            b->setStyleSheet("QToolButton { border: none; background: transparent; }");
        }
    };

    struct TopButton {
        const char* text;
        const char* tip;
        int x, normal, hover;
        void (CConverterDlg::*command)();
    };
    const bool joiner = edition_.joiner;
    const TopButton top[] = {
        {"&Add Files", "Add video files", 4, 500, 501, &CConverterDlg::OnAddFiles},
        {"R&emove", "Remove a video file", 48, 517, 518, &CConverterDlg::OnRemove},
        {joiner ? "Joi&n" : "&Convert", joiner ? "Join Now!" : "Start Converting", 92, 507, 508,
         &CConverterDlg::OnConvert},
        {"&Settings", "Settings...", 139, 523, 524, &CConverterDlg::OnSettings},
        {"A&bout", "About", 227, 525, 526, &CConverterDlg::OnAbout},
        {"H&ome", "Visit our homepage", 271, 515, 516, &CConverterDlg::OnHome},
        {"&Help", "Help", 315, 513, 514, &CConverterDlg::OnHelp},
        {"E&xit", "Exit", 362, 511, 512, &CConverterDlg::OnExit},
    };
    for (const TopButton& b : top) {
        auto* button = new QToolButton(this);
        button->setText(b.text);
        button->setObjectName(QString(b.text).remove('&'));
        button->setToolTip(b.tip);
        button->setIcon(icon(b.normal, b.hover, 48));
        button->setIconSize(QSize(48, 48));
        button->setToolButtonStyle(Qt::ToolButtonTextUnderIcon);
        button->setGeometry(du.rect(b.x, 2, 42, 40));
        flat(button);
        if (b.command != nullptr) {
            connect(button, &QToolButton::clicked, this, b.command);
        }
    }
    for (int x : {136, 360}) {
        auto* line = new QFrame(this);
        line->setFrameShape(QFrame::VLine);
        line->setFrameShadow(QFrame::Sunken);
        line->setGeometry(du.rect(x, 7, 2, 31));
    }

    rows_ = new SourceRowsModel(this);
    list_ = new QTableView(this);
    list_->setObjectName("SourceList");
    list_->setModel(rows_);
    list_->setGeometry(du.rect(4, 45, 412, 105));
    list_->setSelectionBehavior(QAbstractItemView::SelectRows);
    list_->setSelectionMode(QAbstractItemView::ExtendedSelection);
    list_->setShowGrid(true);
    list_->setWordWrap(false);
    list_->setEditTriggers(QAbstractItemView::NoEditTriggers);
    list_->verticalHeader()->hide();
    list_->verticalHeader()->setDefaultSectionSize(list_->fontMetrics().height() + 4);
    const int widths[] = {415, 75, 70, 70, 60};
    for (int c = 0; c < SourceRowsModel::kColumns; ++c) {
        list_->setColumnWidth(c, widths[c]);
    }
    list_->horizontalHeader()->setDefaultAlignment(Qt::AlignCenter);
    list_->installEventFilter(this);
    list_->viewport()->installEventFilter(this);
    connect(list_, &QTableView::doubleClicked, this, [this] { OnProperties(); });
    // The refresh runs after the change that caused it has finished.
    connect(rows_, &SourceRowsModel::checkChanged, this, [this] {
        QMetaObject::invokeMethod(this, &CConverterDlg::UpdateTotals, Qt::QueuedConnection);
    });

    struct SideButton {
        const char* name;
        const char* tip;
        int y, normal, hover;
        void (CConverterDlg::*command)();
    };
    const SideButton side[] = {
        {"Add", "Add Video files to list.", 57, 502, 503, &CConverterDlg::OnAddFiles},
        {"Remove", "Remove the selected file from list.", 69, 509, 510, &CConverterDlg::OnRemove},
        {"Remove All", "Remove all files from list.", 81, 504, 506, &CConverterDlg::OnRemoveAll},
        {"Move Up", "Move the selected file up.", 94, 521, 522, &CConverterDlg::OnMoveUp},
        {"Move Down", "Move the selected file down.", 106, 519, 520, &CConverterDlg::OnMoveDown},
        {"Split", "Split the selected file.", 119, 529, 530, &CConverterDlg::OnSplit},
        {"Subtitle", "Set subtitile file for the selected video", 130, 531, 532,
         &CConverterDlg::OnSubtitle},
    };
    for (const SideButton& b : side) {
        auto* button = new QToolButton(this);
        button->setObjectName(QString("Side ") + b.name);
        button->setToolTip(b.tip);
        button->setIcon(icon(b.normal, b.hover, zumo ? 24 : 16));
        button->setIconSize(zumo ? QSize(24, 24) : QSize(16, 16));
        button->setGeometry(du.rect(420, b.y, 12, 13));
        flat(button);
        connect(button, &QToolButton::clicked, this, b.command);
        if (std::strcmp(b.name, "Subtitle") == 0) {
            subtitleButton_ = button;
            button->setVisible(edition_.subtitles);
        }
    }

    auto* folderLabel = new QLabel("Output Folder:", this);
    folderLabel->setGeometry(du.rect(4, 158, 50, 10));
    folderBox_ = new QLineEdit(this);
    folderBox_->setObjectName("OutputFolder");
    folderBox_->setEnabled(false);
    folderBox_->setGeometry(du.rect(56, 156, 270, 13));
    changeButton_ = new QPushButton("Change...", this);
    changeButton_->setObjectName("Change");
    changeButton_->setGeometry(du.rect(330, 156, 42, 13));
    changeButton_->setAutoDefault(false);
    connect(changeButton_, &QPushButton::clicked, this, &CConverterDlg::OnChangeFolder);
    auto* openButton = new QPushButton("Open", this);
    openButton->setObjectName("Open");
    openButton->setGeometry(du.rect(374, 156, 42, 13));
    openButton->setAutoDefault(false);
    connect(openButton, &QPushButton::clicked, this, &CConverterDlg::OnOpenFolder);

    COutputFormatPanel::Hooks hooks;
    hooks.commit = [this] { CommitPanel(); };
    hooks.profileShown = [this] { ShowProfileStrip(); };
    hooks.showHideFormats = [this] { RunShowHideFormats(this, globals_, prompter_); };
    hooks.advanced = [this](const ProfileRecord& p) {
        RunAdvancedDialog(this, p, ChosenChoice(globals_.choices, globals_.settings),
                          globals_.settings);
    };
    hooks.qualityChanged = [this] {
        if (const ProfileRecord* p = panel_->SelectedProfile()) {
            ConfigureDiscGauge(p->profile_shortname,
                               ChosenChoice(globals_.choices, globals_.settings).video_quality);
        }
    };
    panel_ = new COutputFormatPanel(this, du, globals_, prompter_, std::move(hooks));
    panel_->setGeometry(du.rect(0, 174, 435, 46));

    progressGroup_ = new QFrame(this);
    progressGroup_->setGeometry(du.rect(0, 222, 435, 36));
    progressBar_ = new QProgressBar(progressGroup_);
    progressBar_->setRange(0, 10000);
    progressBar_->setValue(0);
    progressBar_->setTextVisible(false);
    progressBar_->setGeometry(du.rect(4, 9, 360, 10));
    stopButton_ = new QPushButton("Stop", progressGroup_);
    stopButton_->setObjectName("Stop");
    stopButton_->setGeometry(du.rect(370, 7, 46, 14));
    stopButton_->setEnabled(false);
    stopButton_->setAutoDefault(false);
    connect(stopButton_, &QPushButton::clicked, this, &CConverterDlg::OnStopButton);
    progressText_ = new QLabel(progressGroup_);
    progressText_->setGeometry(du.rect(194, 25, 110, 9));
    elapsedText_ = new QLabel(progressGroup_);
    elapsedText_->setGeometry(du.rect(310, 25, 106, 9));
    totals_ = new QLabel(progressGroup_);
    totals_->setObjectName("Totals");
    totals_->setGeometry(du.rect(4, 25, 186, 9));

    gaugeGroup_ = new QFrame(this);
    gaugeGroup_->setFrameShape(QFrame::Panel);
    gaugeGroup_->setFrameShadow(QFrame::Sunken);
    gaugeGroup_->setGeometry(du.rect(4, 222, 412, 24));
    gauge_ = new CSizeRange(gaugeGroup_);
    gauge_->setObjectName("DiscGauge");
    gauge_->setGeometry(2, 2, gaugeGroup_->width() - 4, gaugeGroup_->height() - 4);

    scanPopup_ = new QLabel(this);
    scanPopup_->setObjectName("ScanPopup");
    scanPopup_->setFrameShape(QFrame::Box);
    scanPopup_->setAlignment(Qt::AlignCenter);
    scanPopup_->setWordWrap(true);
    scanPopup_->setAutoFillBackground(true);
    QPalette white = scanPopup_->palette();
    white.setColor(QPalette::Window, Qt::white);
    scanPopup_->setPalette(white);
    scanPopup_->setEnabled(false);
    scanPopup_->resize(du.x(191), du.y(43));
    scanPopup_->hide();
}

void CConverterDlg::SetPrompter(Prompter* prompter) {
    prompter_.Set(prompter != nullptr ? *prompter : *ownPrompter_);
}

void CConverterDlg::MakeServices() {
    ServiceSetup setup;
    setup.programFolder = programFolder_;
    setup.programName = QApplication::applicationName().toStdString();
    setup.block = engineBlock();
    setup.notifyWindow = notifyWindow_;
    ServiceAdapters a;
    a.prompter = &prompter_;
    a.pump = pump_.get();
    a.window = this;
    a.clock = clock_.get();
    a.setPopupText = [this](const std::string& text) {
        scanPopup_->setText(Local(text));
        scanPopup_->repaint();
    };
    a.appendSource = [this](const SourceItem& item) { rows_->Append(item); };
    a.shutdownCountdown = [this] { RunShutdownCountdown(this, shutDownComputer_); };
    services_ =
        std::make_unique<ConverterServices>(globals_, edition_, std::move(setup), std::move(a));
}

ConversionBatch* CConverterDlg::batch() const {
    return &services_->batch();
}

EngineBlock* CConverterDlg::engineBlock() const {
    return static_cast<EngineBlock*>(sharedMemory_.Data());
}

void CConverterDlg::Show(const std::string& text) {
    prompter_.Show(text, globals_.appTitle, Prompter::Buttons::Ok, Prompter::Icon::None);
}

bool CConverterDlg::RefuseWhenBusy() {
    if (busy_) {
        Show(kBusyText);
    }
    return busy_;
}

std::vector<int> CConverterDlg::SelectedRows() const {
    std::vector<int> rows;
    for (const QModelIndex& i : list_->selectionModel()->selectedRows()) {
        rows.push_back(i.row());
    }
    std::sort(rows.begin(), rows.end());
    return rows;
}

void CConverterDlg::SelectRow(int row) {
    list_->clearSelection();
    if (row >= 0 && row < rows_->rowCount()) {
        const QModelIndex index = rows_->index(row, 0);
        list_->selectionModel()->setCurrentIndex(
            index, QItemSelectionModel::Select | QItemSelectionModel::Rows);
    }
}

bool CConverterDlg::PassesExtensionTest(const QString& path, const QString& filter) {
    const int dot = path.lastIndexOf('.');
    const QString extension = dot < 0 ? path : path.mid(dot + 1);
    return filter.contains(extension, Qt::CaseSensitive);
}

void CConverterDlg::AddPaths(const QStringList& paths) {
    std::vector<std::string> bytes;
    for (const QString& path : paths) {
        bytes.push_back(Local8(path));
    }
    AddPaths(bytes);
}

void CConverterDlg::AddPaths(const std::vector<std::string>& paths) {
    if (paths.empty()) {
        return;
    }
    setEnabled(false);
    scanPopup_->move((width() - scanPopup_->width()) / 2, (height() - scanPopup_->height()) / 2);
    scanPopup_->show();
    scanPopup_->raise();
    repaint();
    for (const std::string& path : paths) {
        services_->probe().ProbeSource(path, globals_.settings.DecodeEngine);
    }
    scanPopup_->hide();
    setEnabled(true);
}

void CConverterDlg::OnAddFiles() {
    if (RefuseWhenBusy()) {
        return;
    }
    QFileDialog dialog(this, "Add video files");
    dialog.setObjectName("AddFilesDialog");
    dialog.setOption(QFileDialog::DontUseNativeDialog, true);
    dialog.setFileMode(QFileDialog::ExistingFiles);
    dialog.setNameFilters(QtNameFilters(Local(edition_.filter)));
    const QString initial = Local(globals_.settings.AddFilesInitDir);
    dialog.setDirectory(QDir(initial).exists() ? initial : QDir::homePath());
    if (dialog.exec() != QDialog::Accepted) {
        return;
    }
    QStringList paths = dialog.selectedFiles();
    if (paths.isEmpty()) {
        return;
    }
    globals_.settings.AddFilesInitDir = GetFolderOfPath(Local8(paths.first()));
    QCollator collator;
    collator.setCaseSensitivity(Qt::CaseInsensitive);
    std::sort(paths.begin(), paths.end(),
              [&](const QString& a, const QString& b) { return collator.compare(a, b) < 0; });
    AddPaths(paths);
}

void CConverterDlg::OnAddFolder() {
    if (RefuseWhenBusy()) {
        return;
    }
    CFolderBrowser browser(this, "Choose Folder", "Please choose a folder:", "/", prompter_,
                           globals_.appTitle);
    if (browser.exec() != QDialog::Accepted) {
        return;
    }
    // The entries' own bytes: a name that is not valid text must still reach the engine.
    const std::filesystem::path folder(Local8(QDir(browser.result()).absolutePath()));
    const QString filter = Local(edition_.filter);
    std::vector<std::string> paths;
    std::error_code ec;
    for (const auto& entry : std::filesystem::directory_iterator(folder, ec)) {
        const std::string path = entry.path().string();
        if (PassesExtensionTest(Local(path), filter)) {
            paths.push_back(path);
        }
    }
    AddPaths(paths);
}

void CConverterDlg::AddDroppedFiles(const std::vector<std::string>& dropped) {
    if (RefuseWhenBusy()) {
        return;
    }
    const QString filter = Local(edition_.filter);
    std::vector<std::string> paths;
    std::string untyped, overlong;
    for (const std::string& path : dropped) {
        std::error_code ec;
        if (path.size() > 1023) {
            overlong += "\n" + path;
        } else if (PassesExtensionTest(Local(path), filter)) {
            paths.push_back(path);
        } else if (!std::filesystem::is_directory(path, ec)) {
            // Folders are not expanded and pass unremarked; a file is never dropped unsaid.
            untyped += "\n" + path;
        }
    }
    if (!untyped.empty() || !overlong.empty()) {
        std::string text;
        if (!untyped.empty()) {
            text = kNotVideoTypeText + untyped;
        }
        if (!overlong.empty()) {
            text += (text.empty() ? "" : "\n\n") + std::string(kNameTooLongText) + overlong;
        }
        Show(text);
    }
    AddPaths(paths);
}

void CConverterDlg::AddUrls(const QList<QUrl>& urls) {
    AddFromOutside(PathsFromUrls(urls));
}

void CConverterDlg::AddFileArguments(const std::vector<std::string>& arguments) {
    // Without a current folder (it was removed) a relative name cannot be found; the others
    // are still added, rather than the program ending on an exception.
    std::error_code ec;
    const std::filesystem::path folder = std::filesystem::current_path(ec);
    std::vector<std::string> usable;
    for (const std::string& a : arguments) {
        if (!ec || a.rfind('/', 0) == 0 || a.find("://") != std::string::npos) {
            usable.push_back(a);
        }
    }
    AddFromOutside(PathsFromArguments(usable, ec ? std::string() : folder.string()));
}

void CConverterDlg::AddFromOutside(const LocalPaths& named) {
    if (RefuseWhenBusy()) {
        return;
    }
    if (!named.refused.isEmpty()) {
        Show(Local8("Only files on this computer can be added. Not added:\n" +
                    named.refused.join('\n')));
    }
    AddDroppedFiles(named.paths);
}

void CConverterDlg::OnRemove() {
    if (RefuseWhenBusy()) {
        return;
    }
    const std::vector<int> selected = SelectedRows();
    if (selected.empty()) {
        return;
    }
    for (auto it = selected.rbegin(); it != selected.rend(); ++it) {
        rows_->RemoveRow(*it);
    }
    const int lowest = selected.front();
    SelectRow(lowest < rows_->rowCount() ? lowest : rows_->rowCount() - 1);
    UpdateTotals();
}

void CConverterDlg::OnRemoveAll() {
    if (RefuseWhenBusy() || rows_->rowCount() == 0) {
        return;
    }
    if (prompter_.Show("Remove all source files?   ", globals_.appTitle,
                       Prompter::Buttons::OkCancel,
                       Prompter::Icon::Information) != Prompter::Answer::Ok) {
        return;
    }
    list_->setFocus();
    rows_->RemoveAllRows();
    UpdateTotals();
}

void CConverterDlg::OnMoveDown() {
    if (RefuseWhenBusy()) {
        return;
    }
    const std::vector<int> selected = SelectedRows();
    if (selected.empty() || selected.back() == rows_->rowCount() - 1) {
        return;
    }
    list_->clearSelection();
    for (auto it = selected.rbegin(); it != selected.rend(); ++it) {
        rows_->MoveDown(*it);
    }
    for (int row : selected) {
        list_->selectionModel()->select(rows_->index(row + 1, 0),
                                        QItemSelectionModel::Select | QItemSelectionModel::Rows);
    }
    list_->selectionModel()->setCurrentIndex(rows_->index(selected.front() + 1, 0),
                                             QItemSelectionModel::NoUpdate);
}

void CConverterDlg::OnMoveUp() {
    if (RefuseWhenBusy()) {
        return;
    }
    const std::vector<int> selected = SelectedRows();
    if (selected.empty() || selected.front() == 0) {
        return;
    }
    list_->clearSelection();
    for (int row : selected) {
        rows_->MoveUp(row);
    }
    for (int row : selected) {
        list_->selectionModel()->select(rows_->index(row - 1, 0),
                                        QItemSelectionModel::Select | QItemSelectionModel::Rows);
    }
    list_->selectionModel()->setCurrentIndex(rows_->index(selected.back() - 1, 0),
                                             QItemSelectionModel::NoUpdate);
}

void CConverterDlg::OnCheckAll() {
    if (!RefuseWhenBusy()) {
        rows_->SetAllChecked(true);
    }
}

void CConverterDlg::OnUncheckAll() {
    if (!RefuseWhenBusy()) {
        rows_->SetAllChecked(false);
    }
}

void CConverterDlg::OnSplit() {
    if (RefuseWhenBusy()) {
        return;
    }
    const std::vector<int> selected = SelectedRows();
    if (selected.empty()) {
        Show("Please select a source video file to split. ");
    } else if (selected.size() > 1) {
        Show("Please only select one source video file to split.  ");
    } else if (const SourceItem* item = rows_->item(selected.front()); item != nullptr) {
        const int row = selected.front();
        CVideoEditorDlg editor(this, prompter_, globals_.appTitle, item->duration, item->startTime,
                               item->endTime, item->path);
        if (editor.exec() == QDialog::Accepted) {
            if (SourceItem* changed = rows_->item(row); changed != nullptr) {
                changed->startTime = static_cast<int32_t>(editor.startTime());
                changed->endTime = static_cast<int32_t>(editor.endTime());
                rows_->ItemChanged(row);
            }
        }
    }
    UpdateTotals();
}

void CConverterDlg::OnSubtitle() {
    if (!edition_.subtitles || RefuseWhenBusy()) {
        return;
    }
    RunSubtitleCommand(this, *rows_, SelectedRows(), prompter_, globals_.appTitle,
                       programFolder_.substr(0, programFolder_.size() - 1));
}

void CConverterDlg::OnProperties() {
    if (busy_) {
        return;  // silently
    }
    RunPropertiesCommand(this, *rows_, SelectedRows(), prompter_, globals_.appTitle,
                         programFolder_.substr(0, programFolder_.size() - 1));
}

void CConverterDlg::OnAbout() {
    CAboutDlg about(this, edition_, openUrl_);
    about.exec();
}

void CConverterDlg::OnHome() {
    openUrl_(Local(edition_.appSite));
}

void CConverterDlg::OnHelp() {
    openUrl_(QUrl::fromLocalFile(Local(programFolder_) + "Help/Overview/Overview.htm").toString());
}

void CConverterDlg::OnExit() {
    close();
}

void CConverterDlg::OnChangeFolder() {
    CFolderBrowser browser(this, "Choose Folder",
                           "Please choose a ouput folder:", folderBox_->text(), prompter_,
                           globals_.appTitle);
    if (browser.exec() != QDialog::Accepted) {
        return;
    }
    QString folder = browser.result();
    if (!folder.endsWith('/')) {
        folder += '/';
    }
    folderBox_->setText(folder);
    outputFolder_ = globals_.settings.OutputFolder = Local8(folder);
}

void CConverterDlg::OnOpenFolder() {
    openUrl_(QUrl::fromLocalFile(Local(globals_.settings.OutputFolder)).toString());
}

void CConverterDlg::OnConvert() {
    services_->batch().RunBatch();
}

void CConverterDlg::OnSettings() {
    if (RefuseWhenBusy()) {
        return;
    }
    CSettingsDlg(this, globals_.settings, globals_.autoShutdown).exec();
}

void CConverterDlg::OnStopButton() {
    if (EngineBlock* block = engineBlock()) {
        OnStop(prompter_, *block);
    }
}

int CConverterDlg::ValidateDiscLabel() {
    return panel_->ValidateDiscLabel();
}

int CConverterDlg::PrepareOutputAndTemp(std::string& tempFolder) {
    const ProfileRecord* p = panel_->SelectedProfile();
    if (p == nullptr) {
        return 0;
    }
    return ::PrepareOutputAndTemp(*p, OutputFolder(), globals_.isJoinerEdition == 1,
                                  gauge_->GetPos(), capacity_.capacity, SystemFileSystems(),
                                  prompter_, globals_.appTitle, tempFolder);
}

std::string CConverterDlg::OutputFolder() {
    return outputFolder_;
}
int CConverterDlg::RowCount() {
    return rows_->rowCount();
}
bool CConverterDlg::IsChecked(int row) {
    return rows_->IsChecked(row);
}
void CConverterDlg::SetChecked(int row, bool checked) {
    rows_->SetChecked(row, checked);
}
void CConverterDlg::SetStatus(int row, const std::string& text) {
    rows_->SetStatus(row, QString::fromStdString(text));
}
const SourceItem* CConverterDlg::Item(int row) {
    return rows_->list().at(row);
}

void CConverterDlg::SetBatchEndNotice(DesktopNotifier* notifier, TickClock* clock) {
    notifier_ = notifier;
    noticeClock_ = clock;
}

void CConverterDlg::AnnounceBatchEnd() {
    const uint32_t elapsed = noticeClock_->TickMs() - batchStartMs_;
    if (!ShouldAnnounceBatchEnd(elapsed, isActiveWindow())) {
        return;
    }
    if (notifier_ == nullptr) {
        // Made on first use: most runs never reach the session bus.
        ownNotifier_ = std::make_unique<DBusDesktopNotifier>();
        notifier_ = ownNotifier_.get();
    }
    const EngineBlock* block = engineBlock();
    notifier_->Notify(
        Local(globals_.appTitle),
        Local(BatchEndText(block != nullptr ? block->status : EngineBlock::kStatusFailed)));
}

void CConverterDlg::ShowBusy(bool busy) {
    if (busy) {
        batchStartMs_ = noticeClock_->TickMs();
    } else if (busy_) {
        AnnounceBatchEnd();
    }
    busy_ = busy;
    const ProfileRecord* p = panel_->SelectedProfile();
    const bool image = p != nullptr && IsDiscImageProfile(p->profile_shortname);
    progressBar_->setRange(0, 10000);
    progressBar_->setValue(0);
    progressText_->clear();
    elapsedText_->setVisible(busy);
    if (image) {
        ShowGaugeGroup(!busy);
    }
    panel_->SetControlsEnabled(!busy);
    changeButton_->setEnabled(!busy);
    stopButton_->setEnabled(busy);
}

void CConverterDlg::SetHotRow(int row) {
    if (row >= 0) {
        list_->scrollTo(rows_->index(row, 0));
    }
}

void CConverterDlg::CommitPanel() {
    globals_.settings.OutputFolder = outputFolder_;
    if (!panel_->Store()) {
        return;
    }
    std::string path = globals_.settingsFile.writePath;
    if (path.empty()) {
        path = programFolder_ + std::string(kSettingsFileName);
    } else {
        // The user's configuration folder may not be there yet.
        MakeFolderPath(GetFolderOfPath(path));
    }
    SaveSettings(path, globals_.settings, globals_.profiles, globals_.choices);
}

void CConverterDlg::UpdateTotals() {
    int64_t seconds = 0;
    int count = 0;
    for (int row = 0; row < rows_->rowCount(); ++row) {
        if (rows_->IsChecked(row)) {
            const SourceItem* item = rows_->list().at(row);
            seconds += static_cast<int64_t>(item->endTime) - item->startTime;
            ++count;
        }
    }
    gauge_->SetPos(GaugeMinutes(seconds));
    totals_->setText(
        QString("Total %1 files,Total duration %2")
            .arg(count)
            .arg(QString::fromStdString(FormatDuration(static_cast<double>(seconds)))));
}

void CConverterDlg::ConfigureDiscGauge(const std::string& shortname, int videoQuality) {
    capacity_ = DiscCapacityFor(shortname, videoQuality);
    SizeRangeModel& m = gauge_->model();
    m.ClearMarkers();
    m.ClearRanges();
    m.SetUnit("min");
    m.AddRange(0, SizeRangeModel::kBlue);
    m.SetMax(capacity_.scaleEnd);
    m.SetTickStep(capacity_.tickStep);
    m.SetLabelStep(capacity_.labelStep);
    m.AddMarker(capacity_.capacity, SizeRangeModel::kRed, false);
    m.AddRange(capacity_.capacity, SizeRangeModel::kRed);
    gauge_->repaint();
}

void CConverterDlg::ShowProfileStrip() {
    const ProfileRecord* p = panel_->SelectedProfile();
    const bool image = p != nullptr && IsDiscImageProfile(p->profile_shortname);
    if (image) {
        ConfigureDiscGauge(p->profile_shortname,
                           ChosenChoice(globals_.choices, globals_.settings).video_quality);
    }
    ShowGaugeGroup(image && !busy_);
}

void CConverterDlg::ShowGaugeGroup(bool gauge) {
    gaugeGroup_->setVisible(gauge);
    progressGroup_->setVisible(!gauge);
    UpdateTotals();
}

QMenu* CConverterDlg::BuildContextMenu() {
    auto* menu = new QMenu(this);
    menu->setObjectName("SourceList");
    auto add = [&](const char* text, void (CConverterDlg::*command)()) {
        QAction* a = menu->addAction(text, this, command);
        a->setObjectName(text);
        return a;
    };
    add("Add File(s)...", &CConverterDlg::OnAddFiles);
    add("Add Folder...", &CConverterDlg::OnAddFolder);
    QAction* remove = add("Remove", &CConverterDlg::OnRemove);
    QAction* removeAll = add("Remove All", &CConverterDlg::OnRemoveAll);
    menu->addSeparator();
    QAction* up = add("Move Up", &CConverterDlg::OnMoveUp);
    QAction* down = add("Move Down", &CConverterDlg::OnMoveDown);
    menu->addSeparator();
    QAction* split = add("Split Video...", &CConverterDlg::OnSplit);
    QAction* subtitle =
        edition_.subtitles ? add("Subtitle...", &CConverterDlg::OnSubtitle) : nullptr;
    QAction* properties = add("Properties...", &CConverterDlg::OnProperties);
    menu->addSeparator();
    QAction* checkAll = add("Check All", &CConverterDlg::OnCheckAll);
    QAction* uncheckAll = add("Uncheck All", &CConverterDlg::OnUncheckAll);

    const std::vector<int> selected = SelectedRows();
    auto grey = [](QAction* a) {
        if (a != nullptr) {
            a->setEnabled(false);
        }
    };
    if (selected.empty()) {
        for (QAction* a : {remove, split, subtitle, properties, up, down}) {
            grey(a);
        }
    } else {
        if (selected.back() == rows_->rowCount() - 1) {
            grey(down);
        }
        if (selected.front() == 0) {
            grey(up);
        }
        if (selected.size() > 1) {
            for (QAction* a : {split, subtitle, properties}) {
                grey(a);
            }
        }
    }
    if (rows_->rowCount() == 0) {
        for (QAction* a : {removeAll, checkAll, uncheckAll}) {
            grey(a);
        }
    }
    return menu;
}

void CConverterDlg::keyPressEvent(QKeyEvent* event) {
    switch (event->key()) {
        case Qt::Key_Escape:
        case Qt::Key_Return:
        case Qt::Key_Enter:
            event->accept();
            return;
        case Qt::Key_F1:
            OnHelp();
            return;
        default:
            QDialog::keyPressEvent(event);
    }
}

void CConverterDlg::showEvent(QShowEvent* event) {
    QDialog::showEvent(event);
    // Without a private runtime folder later starts say the program runs, as before.
    handOver_->Start(globals_.appName);
}

void CConverterDlg::closeEvent(QCloseEvent* event) {
    if (RefuseWhenBusy()) {
        event->ignore();
        return;
    }
    handOver_->Stop();
    CommitPanel();
    event->accept();
    done(QDialog::Rejected);
}

void CConverterDlg::dragEnterEvent(QDragEnterEvent* event) {
    if (event->mimeData()->hasUrls()) {
        event->acceptProposedAction();
    }
}

void CConverterDlg::dropEvent(QDropEvent* event) {
    event->acceptProposedAction();
    AddUrls(event->mimeData()->urls());
}

bool CConverterDlg::eventFilter(QObject* watched, QEvent* event) {
    if (watched == list_ && event->type() == QEvent::KeyPress) {
        auto* key = static_cast<QKeyEvent*>(event);
        const bool ctrl = key->modifiers() & Qt::ControlModifier;
        if (key->key() == Qt::Key_Delete) {
            OnRemove();
            return true;
        }
        if (ctrl && key->key() == Qt::Key_Up) {
            OnMoveUp();
            return true;
        }
        if (ctrl && key->key() == Qt::Key_Down) {
            OnMoveDown();
            return true;
        }
        if (ctrl && key->key() == Qt::Key_A) {
            list_->selectAll();
            return true;
        }
        if (ctrl && key->key() == Qt::Key_S) {
            OnSplit();
            return true;
        }
        if (ctrl && key->key() == Qt::Key_T) {
            OnSubtitle();
            return true;
        }
    }
    if (watched == list_->viewport() && event->type() == QEvent::ContextMenu && !busy_) {
        auto* e = static_cast<QContextMenuEvent*>(event);
        std::unique_ptr<QMenu> menu(BuildContextMenu());
        menu->exec(e->globalPos());
        return true;
    }
    return QDialog::eventFilter(watched, event);
}
