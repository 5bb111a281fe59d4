/*
 * Drives the main window: lays out its controls, keeps the list of source videos and starts the
 * batch on it. Buttons, menu entries and keys share one set of named commands that run the Do...
 * methods; the matching On... methods start the same commands by name. Files from dialogs, drops,
 * arguments and other starts of the program all end in AddPaths, which has them probed one by one.
 * The batch calls back into this object for rows, folders and status, while busy_ decides what the
 * user may do meanwhile. Window and engine share a memory block, and progress arrives through
 * port_.
 */
#include "CConverterDlg.h"

#include "LocalText.h"

#include <QApplication>
#include <QCloseEvent>
#include <QCollator>
#include <QDesktopServices>
#include <QDir>
#include <QFile>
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
#include "CFailureLogDlg.h"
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
#include "WindowCommands.h"
#include "app/AppGlobals.h"
#include "app/AppNames.h"
#include "app/IdentityEdition.h"
#include "authoring/DvdAuthoring.h"
#include "authoring/VideoCdAuthoring.h"
#include "engine/BatchEndNotice.h"
#include "engine/DecoderScript.h"
#include "engine/EngineBlock.h"
#include "engine/EngineRunner.h"
#include "engine/OutputNaming.h"
#include "platform/FileSystems.h"
#include "platform/PathUtils.h"
#include "platform/PrivateFolders.h"
#include "platform/Process.h"
#include "profiles/SelectedProfile.h"
#include "profiles/SettingsStore.h"
#include "services/ConverterServices.h"
#include "text/TextFormat.h"

namespace {

// "Video|*.avi;*.mpg|All Files|*.*||" as Qt's file dialog wants it.
QStringList QtNameFilters(const QString& filter) {
    // The example splits into six parts, the last two empty. The pairs give "Video (*.avi *.mpg)"
    // and "All Files (*)"; the third pair has an empty name, which ends the loop. A trailing name
    // without patterns is never reached, as the condition asks for both halves.
    const QStringList parts = filter.split('|');
    QStringList out;
    for (int i = 0; i + 1 < parts.size(); i += 2) {
        if (parts[i].isEmpty()) {
            break;
        }
        QString patterns = parts[i + 1];
        patterns.replace(';', ' ');
        // As a pattern, *.* asks for a dot in the name, so files without an extension would be
        // missing under such an entry.
        patterns.replace("*.*", "*");
        out << QString("%1 (%2)").arg(parts[i], patterns);
    }
    return out;
}

// The progress area and the row being converted, as the progress messages fill them.
class WindowProgressView : public ProgressView {
public:
    // Borrows the four objects and deletes none of them. They are made in BuildLayout, so the view
    // can be constructed only after it.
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

// Reads the edition itself and leaves the rest to the other constructor, which takes whatever
// edition the caller passes.
CConverterDlg::CConverterDlg(AppGlobals& globals, std::string programFolder, QWidget* parent)
    : CConverterDlg(globals, ReadIdentityEdition(), std::move(programFolder), parent) {}

// The order of the body matters: BuildLayout makes the widgets that the progress view points to,
// and MakeServices hands out the clock, the pump and the shared block, which must exist by then.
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
    // The package's icon: the installed theme's, else the copy in the program folder.
    const QString icon = Local(programFolder_) + "video-converter.svg";
    setWindowIcon(QIcon::fromTheme("video-converter", QFile::exists(icon) ? QIcon(icon) : QIcon()));

    // A failure does not stop the window from opening. It is kept in sharedMemory_, engineBlock()
    // then gives null, and EngineBlockReady tells the user the reason as soon as files are added
    // or a conversion is started.
    if (!sharedMemory_.Create(globals_.blockName, EngineBlock::kSize)) {
        std::cerr << "converter: " << sharedMemory_.error() << "\n";
    }
    port_ = new EnginePort(globals_.blockName, notifyWindow_, this);
    handOver_ = new FileHandOverPort(this);
    connect(handOver_, &FileHandOverPort::filesHandedOver, this,
            [this](const std::vector<std::string>& files) {
                // raise() alone would leave a minimised window minimised, so that bit is cleared
                // first while the other state bits stay. The window comes forward even during a
                // batch, and AddFileArguments then shows the refusal there.
                setWindowState((windowState() & ~Qt::WindowMinimized) | Qt::WindowActive);
                raise();
                activateWindow();
                AddFileArguments(files);
            });

    // Web pages, help, the output folder and finished files are all opened through this one
    // function, so replacing it redirects them together.
    openUrl_ = [](const QString& url) { QDesktopServices::openUrl(QUrl(url)); };
    BuildLayout();

    clock_ = std::make_unique<SteadyTickClock>();
    // Points into clock_ without owning it, until SetBatchEndNotice puts another clock in its
    // place.
    noticeClock_ = clock_.get();
    progressView_ =
        std::make_unique<WindowProgressView>(progressBar_, progressText_, elapsedText_, rows_);
    // services_ does not exist yet at this point. The lambda reads it only when a signal arrives,
    // so no engine event may be handled before MakeServices has run.
    connect(port_, &EnginePort::engineProgress, this, [this](int stage, int progress) {
        OnEngineProgress(stage, progress, services_->batch().progress(), *progressView_, *clock_);
    });
    MakeServices();

    // outputFolder_ holds the folder as bytes, for the batch and for saving; the box only shows
    // it. A change has to reach both, and the settings as well, as in OnChangeFolder.
    outputFolder_ = globals_.settings.OutputFolder;
    folderBox_->setText(Local(outputFolder_));
    // Comes last because the panel's hooks use the gauge, the totals and outputFolder_, all of
    // which are in place by now.
    panel_->FillFormatCombo();
    // F1 in any of the window's dialogs opens that dialog's page.
    qApp->installEventFilter(this);
}

// Defined here, where the types behind the unique_ptr members are complete, as deleting them
// requires.
CConverterDlg::~CConverterDlg() = default;

// Creates the child widgets once, and Qt deletes them with the window. Some steps depend on
// earlier ones: commands come before the buttons that show them, and the model before the view and
// its selection signals.
void CConverterDlg::BuildLayout() {
    QFont font("Arial");
    font.setPointSize(9);
    setFont(font);
    // Positions below are in dialog units, which du turns into pixels for this font. The window
    // size is fixed, so a control placed beyond 435 by 258 units would be cut off.
    const DialogUnits du(font);
    setFixedSize(du.x(435), du.y(258));

    // Icons come from the icon library beside the program; the company decides which one.
    const bool zumo = edition_.company.starts_with("Zumo");
    // Despite its extension, the file must be in Qt's binary resource format. It is mounted under
    // /toolbar, so picture 500 is found as :/toolbar/icons/500.png. The path is built by plain
    // joining and relies on programFolder_ ending in '/'.
    QResource::registerResource(Local(programFolder_) + (zumo ? "ZumoIcons.dll" : "TavikIcons.dll"),
                                "/toolbar");
    // With their sizes given, the pictures are read when first drawn, not at start-up.
    auto icon = [zumo](int normal, int hover, int size) {
        QIcon i;
        i.addFile(QString(":/toolbar/icons/%1.png").arg(normal), QSize(size, size));
        // Without a hover picture of its own, the icon shows the normal one in the Active state
        // too.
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

    // Must run before the button tables are walked, since each button is tied to its command by
    // name through Find.
    MakeCommands([&](int normal, int hover) { return icon(normal, hover, zumo ? 24 : 16); });
    // One button of the top row: x is in dialog units, normal and hover are picture numbers, and
    // command must equal the text of a command in MakeCommands to the letter, dots included.
    struct TopButton {
        const char* text;
        const char* tip;
        int x, normal, hover;
        const char* command;
    };
    const bool joiner = edition_.joiner;
    const TopButton top[] = {
        {"&Add Files", "Add video files", 4, 500, 501, "Add File(s)..."},
        {"R&emove", "Remove a video file", 48, 517, 518, "Remove"},
        {joiner ? "Joi&n" : "&Convert", joiner ? "Join Now!" : "Start Converting", 92, 507, 508,
         "Convert"},
        {"&Settings", "Settings...", 139, 523, 524, "Settings"},
        {"A&bout", "About", 227, 525, 526, "About"},
        {"H&ome", "Visit our homepage", 271, 515, 516, "Home"},
        {"&Help", "Help", 315, 513, 514, "Help"},
        {"E&xit", "Exit", 362, 511, 512, "Exit"},
    };
    for (const TopButton& b : top) {
        auto* button = new QToolButton(this);
        button->setText(b.text);
        // The '&' only marks the access key, so it is left out of the names: "R&emove" becomes
        // "Remove". In the joiner edition the third button is therefore called "Join" instead of
        // "Convert".
        button->setObjectName(QString(b.text).remove('&'));
        button->setToolTip(b.tip);
        button->setAccessibleName(QString(b.text).remove('&'));
        button->setIcon(icon(b.normal, b.hover, 48));
        button->setIconSize(QSize(48, 48));
        button->setToolButtonStyle(Qt::ToolButtonTextUnderIcon);
        button->setGeometry(du.rect(b.x, 2, 42, 40));
        flat(button);
        // Each command named in this table is added by MakeCommands in every edition, so the
        // result of Find is not tested. The side buttons do need the test.
        WindowCommands::Place(button, commands_->Find(b.command));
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
    // Row height follows the font, with four pixels to spare.
    list_->verticalHeader()->setDefaultSectionSize(list_->fontMetrics().height() + 4);
    // One width in pixels per column. The loop runs to kColumns, so a new column in the model
    // needs a new entry here, or the loop reads past the array.
    const int widths[] = {415, 75, 70, 70, 60};
    for (int c = 0; c < SourceRowsModel::kColumns; ++c) {
        list_->setColumnWidth(c, widths[c]);
    }
    list_->horizontalHeader()->setDefaultAlignment(Qt::AlignCenter);
    // Two filters because Qt delivers key presses to the view itself but context menu requests to
    // its viewport; eventFilter tells them apart by the watched object.
    list_->installEventFilter(this);
    list_->viewport()->installEventFilter(this);
    // Tab goes on to the controls below; the arrow keys move within the list.
    list_->setTabKeyNavigation(false);
    list_->setAccessibleName("Source Video Files");
    connect(list_, &QTableView::doubleClicked, this, [this] { OnProperties(); });
    // The refresh runs after the change that caused it has finished.
    connect(rows_, &SourceRowsModel::checkChanged, this, [this] {
        QMetaObject::invokeMethod(this, &CConverterDlg::UpdateTotals, Qt::QueuedConnection);
    });

    // Like TopButton, but for the column at the right: x is fixed and y varies.
    struct SideButton {
        const char* name;
        const char* tip;
        int y, normal, hover;
        const char* command;
    };
    const SideButton side[] = {
        {"Add", "Add Video files to list.", 57, 502, 503, "Add File(s)..."},
        {"Remove", "Remove the selected file from list.", 69, 509, 510, "Remove"},
        {"Remove All", "Remove all files from list.", 81, 504, 506, "Remove All"},
        {"Move Up", "Move the selected file up.", 94, 521, 522, "Move Up"},
        {"Move Down", "Move the selected file down.", 106, 519, 520, "Move Down"},
        {"Split", "Split the selected file.", 119, 529, 530, "Split Video..."},
        {"Subtitle", "Set subtitile file for the selected video", 130, 531, 532, "Subtitle..."},
    };
    for (const SideButton& b : side) {
        auto* button = new QToolButton(this);
        button->setObjectName(QString("Side ") + b.name);
        button->setToolTip(b.tip);
        button->setAccessibleName(b.tip);
        button->setIcon(icon(b.normal, b.hover, zumo ? 24 : 16));
        button->setIconSize(zumo ? QSize(24, 24) : QSize(16, 16));
        button->setGeometry(du.rect(420, b.y, 12, 13));
        flat(button);
        if (QAction* command = commands_->Find(b.command)) {
            WindowCommands::Place(button, command);
        } else {
            button->setVisible(false);  // a command this edition lacks
        }
        if (std::strcmp(b.name, "Subtitle") == 0) {
            subtitleButton_ = button;
        }
    }
    // Keys in the list run its commands; the list keeps its own keys for moving about.
    for (const char* name :
         {"Remove", "Move Up", "Move Down", "Select All", "Split Video...", "Subtitle..."}) {
        if (QAction* command = commands_->Find(name)) {
            list_->addAction(command);
        }
    }
    // setModel gives the view a new selection model, so this connection is made after it and would
    // have to be made again if the model were ever replaced.
    connect(list_->selectionModel(), &QItemSelectionModel::selectionChanged, this,
            &CConverterDlg::RefreshCommands);
    for (auto signal : {&QAbstractItemModel::rowsInserted, &QAbstractItemModel::rowsRemoved}) {
        connect(rows_, signal, this, &CConverterDlg::RefreshCommands);
    }
    connect(rows_, &QAbstractItemModel::modelReset, this, &CConverterDlg::RefreshCommands);
    // Nothing has changed yet to cause a refresh, so the commands get their state for the empty
    // list here.
    RefreshCommands();

    auto* folderLabel = new QLabel("Output Folder:", this);
    folderLabel->setGeometry(du.rect(4, 158, 50, 10));
    folderBox_ = new QLineEdit(this);
    folderBox_->setObjectName("OutputFolder");
    folderBox_->setAccessibleName("Output Folder");
    folderLabel->setBuddy(folderBox_);
    // Display only: the folder is changed through the Change button, which takes just an existing
    // choice from the browser and adds the closing '/'.
    folderBox_->setEnabled(false);
    folderBox_->setGeometry(du.rect(56, 156, 270, 13));
    changeButton_ = new QPushButton("Change...", this);
    changeButton_->setObjectName("Change");
    changeButton_->setGeometry(du.rect(330, 156, 42, 13));
    // Push buttons in a QDialog are auto-default unless told otherwise, and Enter could then press
    // one of them from another control.
    changeButton_->setAutoDefault(false);
    connect(changeButton_, &QPushButton::clicked, this, &CConverterDlg::OnChangeFolder);
    auto* openButton = new QPushButton("Open", this);
    openButton->setObjectName("Open");
    openButton->setGeometry(du.rect(374, 156, 42, 13));
    openButton->setAutoDefault(false);
    connect(openButton, &QPushButton::clicked, this, &CConverterDlg::OnOpenFolder);

    // The hooks capture this and reach panel_, gauge_ and the two groups at the bottom, some of
    // which are assigned further down. They can run only once BuildLayout is through.
    COutputFormatPanel::Hooks hooks;
    hooks.commit = [this] { CommitPanel(); };
    hooks.profileShown = [this] { ShowProfileStrip(); };
    hooks.showHideFormats = [this] { RunShowHideFormats(this, globals_, prompter_); };
    hooks.advanced = [this](const ProfileRecord& p) {
        RunAdvancedDialog(this, p, ChosenChoice(globals_.choices, globals_.settings),
                          globals_.settings);
    };
    // How much fits on a disc depends on the video quality, so the capacity and the gauge's scale
    // are worked out again for the profile on show.
    hooks.qualityChanged = [this] {
        if (const ProfileRecord* p = panel_->SelectedProfile()) {
            ConfigureDiscGauge(p->profile_shortname,
                               ChosenChoice(globals_.choices, globals_.settings).video_quality);
        }
    };
    panel_ = new COutputFormatPanel(this, du, globals_, prompter_, std::move(hooks));
    panel_->setGeometry(du.rect(0, 174, 435, 46));

    progressGroup_ = new QFrame(this);
    // Starts at the same height as gaugeGroup_ below. The two share the place, and ShowGaugeGroup
    // shows one and hides the other.
    progressGroup_->setGeometry(du.rect(0, 222, 435, 36));
    progressBar_ = new QProgressBar(progressGroup_);
    // Positions are in hundredths of a percent: 2500 is a quarter of the way. ShowBusy sets the
    // same range again for each batch.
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
    // In pixels, unlike the positions around it: two on each side keep the gauge clear of the
    // sunken frame.
    gauge_->setGeometry(2, 2, gaugeGroup_->width() - 4, gaugeGroup_->height() - 4);

    // A plain child label instead of a dialog, so it has no event loop of its own. AddPaths
    // centres and shows it, and the setPopupText adapter fills it.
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

// Null goes back to the window's own boxes. The services were given the address of prompter_, so
// they follow the switch without being made anew. The caller keeps ownership and must keep the
// object alive while it is set.
void CConverterDlg::SetPrompter(Prompter* prompter) {
    prompter_.Set(prompter != nullptr ? *prompter : *ownPrompter_);
}

// Wires the conversion services to this window. They receive plain pointers to its members and
// lambdas that capture this, so they must not outlive the window. The block may be null here;
// EngineBlockReady guards the ways into probing and converting.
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
        // Of many files, which one this is.
        const std::string count =
            scanTotal_ > 1 ? "\n" + std::to_string(scanIndex_) + " of " + std::to_string(scanTotal_)
                           : "";
        scanPopup_->setText(Local(text + count));
        // Paints at once, because the scan goes on without returning to the window's event loop
        // and an ordinary update could come too late to be seen.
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

// Null when the shared memory could not be created, which is why the stop and signal paths test it
// before use.
EngineBlock* CConverterDlg::engineBlock() const {
    return static_cast<EngineBlock*>(sharedMemory_.Data());
}

void CConverterDlg::Show(const std::string& text) {
    prompter_.Show(text, globals_.appTitle, Prompter::Buttons::Ok, Prompter::Icon::None);
}

// True tells the caller to give up; the user has been told by then.
bool CConverterDlg::RefuseWhenBusy() {
    if (busy_) {
        Show(kBusyRefusal);
    }
    return busy_;
}

// Qt returns selected rows in no promised order. They are sorted upwards here, and callers rely on
// front() being the topmost row and back() the lowest.
std::vector<int> CConverterDlg::SelectedRows() const {
    std::vector<int> rows;
    for (const QModelIndex& i : list_->selectionModel()->selectedRows()) {
        rows.push_back(i.row());
    }
    std::sort(rows.begin(), rows.end());
    return rows;
}

// Leaves just this row selected and makes it current. A row out of range only clears the
// selection, as with the -1 that DoRemove passes for an emptied list.
void CConverterDlg::SelectRow(int row) {
    list_->clearSelection();
    if (row >= 0 && row < rows_->rowCount()) {
        const QModelIndex index = rows_->index(row, 0);
        list_->selectionModel()->setCurrentIndex(
            index, QItemSelectionModel::Select | QItemSelectionModel::Rows);
    }
}

// For "clip.AVI" the text "AVI" is looked up in the filter, where "*.avi" matches it. A path
// without a dot is looked up whole, and so fails unless the filter holds that very text.
bool CConverterDlg::PassesExtensionTest(const QString& path, const QString& filter) {
    const int dot = path.lastIndexOf('.');
    const QString extension = dot < 0 ? path : path.mid(dot + 1);
    // Cameras and phones write upper-case extensions.
    return filter.contains(extension, Qt::CaseInsensitive);
}

// Compares the names as the user's language orders them, ignoring case, yet moves the original
// bytes around. Decoding is for the comparison only, so undecodable names stay usable.
void CConverterDlg::SortLikeAddFiles(std::vector<std::string>& paths) {
    QCollator collator;
    collator.setCaseSensitivity(Qt::CaseInsensitive);
    std::sort(paths.begin(), paths.end(), [&](const std::string& a, const std::string& b) {
        return collator.compare(Local(a), Local(b)) < 0;
    });
}

void CConverterDlg::AddPaths(const QStringList& paths) {
    std::vector<std::string> bytes;
    for (const QString& path : paths) {
        bytes.push_back(Local8(path));
    }
    AddPaths(bytes);
}

// Asks before any work that needs the shared block, and shows the reason itself, so callers simply
// return on false.
bool CConverterDlg::EngineBlockReady() {
    if (engineBlock() != nullptr) {
        return true;
    }
    prompter_.Show("No file can be added or converted: " + sharedMemory_.error() + ".",
                   globals_.appTitle, Prompter::Buttons::Ok, Prompter::Icon::Error);
    return false;
}

// The point where all ways of adding files meet. Each path is probed in the order given, and an
// accepted source reaches the list through the appendSource adapter, not from here. An empty list
// returns before the block is tested, so it causes no message.
void CConverterDlg::AddPaths(const std::vector<std::string>& paths) {
    if (paths.empty() || !EngineBlockReady()) {
        return;
    }
    // Keeps clicks and keys out while files are probed, so the list and the scan counters are not
    // changed by a second command halfway through. It is undone at the end.
    setEnabled(false);
    scanPopup_->move((width() - scanPopup_->width()) / 2, (height() - scanPopup_->height()) / 2);
    scanPopup_->show();
    scanPopup_->raise();
    repaint();
    scanTotal_ = static_cast<int>(paths.size());
    // scanIndex_ counts from 1 because setPopupText prints it: the third of twelve files shows "3
    // of 12". Hence the minus one for the vector.
    for (scanIndex_ = 1; scanIndex_ <= scanTotal_; ++scanIndex_) {
        services_->probe().ProbeSource(paths[static_cast<std::size_t>(scanIndex_ - 1)],
                                       globals_.settings.DecodeEngine);
    }
    // Back to zero, so a popup text set outside a scan carries no count.
    scanTotal_ = 0;
    scanPopup_->hide();
    setEnabled(true);
}

void CConverterDlg::DoAddFiles() {
    QFileDialog dialog(this, "Add video files");
    dialog.setObjectName("AddFilesDialog");
    dialog.setOption(QFileDialog::DontUseNativeDialog, true);
    dialog.setFileMode(QFileDialog::ExistingFiles);
    dialog.setNameFilters(QtNameFilters(Local(edition_.filter)));
    const QString initial = Local(globals_.settings.AddFilesInitDir);
    // The remembered folder may have been deleted or unmounted since, in which case the home
    // folder is used.
    dialog.setDirectory(QDir(initial).exists() ? initial : QDir::homePath());
    if (dialog.exec() != QDialog::Accepted) {
        return;
    }
    QStringList paths = dialog.selectedFiles();
    if (paths.isEmpty()) {
        return;
    }
    // Kept for the next time the dialog opens, and written to disk with the other settings by
    // SaveChoices.
    globals_.settings.AddFilesInitDir = GetFolderOfPath(Local8(paths.first()));
    std::vector<std::string> sorted;
    for (const QString& path : paths) {
        sorted.push_back(Local8(path));
    }
    SortLikeAddFiles(sorted);
    AddPaths(sorted);
}

void CConverterDlg::DoAddFolder() {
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
    // Looks at the folder's own entries and does not go down into subfolders. A folder that cannot
    // be opened yields no entries, and AddPaths then does nothing.
    for (const auto& entry : std::filesystem::directory_iterator(folder, ec)) {
        const std::string path = entry.path().string();
        if (PassesExtensionTest(Local(path), filter)) {
            paths.push_back(path);
        }
    }
    // The file system's order means nothing to the user.
    SortLikeAddFiles(paths);
    AddPaths(paths);
}

// Sorts what was dropped into usable paths, names that are too long and files of another type,
// keeping the dropped order. The refused ones are listed in one message before the rest is added,
// so one bad file does not hold up the others.
void CConverterDlg::AddDroppedFiles(const std::vector<std::string>& dropped) {
    if (RefuseWhenBusy()) {
        return;
    }
    const QString filter = Local(edition_.filter);
    std::vector<std::string> paths;
    std::string untyped, overlong;
    for (const std::string& path : dropped) {
        std::error_code ec;
        // Counted in bytes, not letters, so a name with accented characters reaches the limit
        // sooner. A path of 1023 bytes passes, one of 1024 is listed as too long. This test comes
        // first, so each file is named under one heading only.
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
            // The blank line is put in only when both lists have something to say.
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

// Names from drops and from arguments both come through here. The busy test stands before the
// message, so during a batch the user sees the refusal and not also a list of names.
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

void CConverterDlg::DoRemove() {
    const std::vector<int> selected = SelectedRows();
    if (selected.empty()) {
        return;
    }
    // From the bottom up, as removing a row shifts those below it. With rows 2 and 5 selected,
    // removing 2 first would turn 5 into 4, and the wrong file would go.
    for (auto it = selected.rbegin(); it != selected.rend(); ++it) {
        rows_->RemoveRow(*it);
    }
    const int lowest = selected.front();
    // Selects what moved into the topmost gap. Removing rows 2 and 5 of 7 selects row 2; removing
    // 5 and 6 leaves five rows and selects row 4. An emptied list gives -1, which selects nothing.
    SelectRow(lowest < rows_->rowCount() ? lowest : rows_->rowCount() - 1);
    UpdateTotals();
}

void CConverterDlg::DoRemoveAll() {
    if (rows_->rowCount() == 0) {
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

void CConverterDlg::DoMoveDown() {
    const std::vector<int> selected = SelectedRows();
    // If the last row is among the selected, nothing moves at all, so the selected rows keep their
    // distances to each other.
    if (selected.empty() || selected.back() == rows_->rowCount() - 1) {
        return;
    }
    list_->clearSelection();
    // The lowest row goes first, so each moves past a row that is not selected. With 1 and 2
    // selected, 2 goes to 3 and then 1 to 2; the other way round, the two would only swap with
    // each other.
    for (auto it = selected.rbegin(); it != selected.rend(); ++it) {
        rows_->MoveDown(*it);
    }
    for (int row : selected) {
        list_->selectionModel()->select(rows_->index(row + 1, 0),
                                        QItemSelectionModel::Select | QItemSelectionModel::Rows);
    }
    // NoUpdate moves the current row, from which the arrow keys go on, without touching the
    // selection just restored.
    list_->selectionModel()->setCurrentIndex(rows_->index(selected.front() + 1, 0),
                                             QItemSelectionModel::NoUpdate);
}

void CConverterDlg::DoMoveUp() {
    const std::vector<int> selected = SelectedRows();
    if (selected.empty() || selected.front() == 0) {
        return;
    }
    list_->clearSelection();
    // The mirror of DoMoveDown: the topmost row goes first, so the places above are free when the
    // next one follows.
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

void CConverterDlg::DoCheckAll() {
    rows_->SetAllChecked(true);
}

void CConverterDlg::DoUncheckAll() {
    rows_->SetAllChecked(false);
}

void CConverterDlg::DoSplit() {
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
            // Looked up again, since the editor ran its own event loop and the earlier pointer may
            // no longer be good. Nothing is written unless the user accepted.
            if (SourceItem* changed = rows_->item(row); changed != nullptr) {
                changed->startTime = static_cast<int32_t>(editor.startTime());
                changed->endTime = static_cast<int32_t>(editor.endTime());
                // The times were changed behind the model's back, so it has to be told to redraw
                // the row.
                rows_->ItemChanged(row);
            }
        }
    }
    UpdateTotals();
}

void CConverterDlg::DoSubtitle() {
    // Passes the folder without its closing '/': "/opt/converter/" becomes "/opt/converter". This
    // counts on the slash being there; otherwise the last letter would be cut off.
    RunSubtitleCommand(this, *rows_, SelectedRows(), prompter_, globals_.appTitle,
                       programFolder_.substr(0, programFolder_.size() - 1));
}

void CConverterDlg::DoProperties() {
    RunPropertiesCommand(this, *rows_, SelectedRows(), prompter_, globals_.appTitle,
                         programFolder_.substr(0, programFolder_.size() - 1));
}

void CConverterDlg::DoAbout() {
    CAboutDlg about(this, edition_, openUrl_);
    about.exec();
}

void CConverterDlg::DoHome() {
    openUrl_(Local(edition_.appSite));
}

void CConverterDlg::DoHelp() {
    openUrl_(help_.Overview());
}

// Goes through closeEvent, so a running batch refuses the exit and the settings are saved as when
// the window is closed by its title bar.
void CConverterDlg::DoExit() {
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
    // File names are appended directly to the folder, so it is kept with a closing '/'. The root
    // "/" already has one and stays as it is.
    if (!folder.endsWith('/')) {
        folder += '/';
    }
    folderBox_->setText(folder);
    outputFolder_ = globals_.settings.OutputFolder = Local8(folder);
}

void CConverterDlg::OnOpenFolder() {
    openUrl_(QUrl::fromLocalFile(Local(globals_.settings.OutputFolder)).toString());
}

void CConverterDlg::DoConvert() {
    // Leaves before stepFailures_ is cleared, since those entries belong to the batch still
    // running.
    if (busy_) {
        services_->batch().RunBatch();  // refuses
        return;
    }
    if (!EngineBlockReady()) {
        return;
    }
    stepFailures_.clear();
    services_->batch().RunBatch();
    // The log opens by itself when something failed; after a batch without failures it stays
    // closed.
    if (!services_->batch().failures().empty()) {
        OnShowLog();
    }
}

// The file made from the one selected row, or empty when none or several are selected or the row's
// status is not exactly "OK". The menu uses the empty result to leave out the play entry.
std::string CConverterDlg::SelectedOutput() const {
    const std::vector<int> selected = SelectedRows();
    if (selected.size() != 1 || rows_->Status(selected.front()) != "OK") {
        return {};
    }
    return rows_->Output(selected.front());
}

void CConverterDlg::DoPlayOutput() {
    if (const std::string output = SelectedOutput(); !output.empty()) {
        openUrl_(QUrl::fromLocalFile(Local(output)).toString());
    }
}

void CConverterDlg::OnShowLog() {
    std::vector<CFailureLogDlg::Entry> entries;
    auto lines = [](const std::vector<std::string>& from) {
        QStringList to;
        for (const std::string& line : from) {
            to << QString::fromLocal8Bit(line.c_str());
        }
        return to;
    };
    for (int row = 0; row < rows_->rowCount(); ++row) {
        if (!rows_->FailureLog(row).isEmpty() || !rows_->FailureReason(row).isEmpty()) {
            entries.push_back({QString::fromLocal8Bit(rows_->list().at(row)->path.c_str()),
                               rows_->FailureReason(row), rows_->FailureLog(row)});
        }
    }
    // Failures of steps that belong to no row, such as ShowFailure collects, come after those of
    // the rows.
    for (const BatchFailure& f : stepFailures_) {
        entries.push_back({QString::fromStdString(f.what),
                           QString::fromLocal8Bit(f.report.reason.c_str()), lines(f.report.lines)});
    }
    // Made on first use and then kept: later calls refill the same window. It is shown without
    // exec, so the main window stays usable beside it.
    if (log_ == nullptr) {
        log_ = new CFailureLogDlg(this);
    }
    log_->SetEntries(entries);
    log_->show();
    log_->raise();
}

void CConverterDlg::DoSettings() {
    CSettingsDlg(this, globals_.settings, globals_.autoShutdown).exec();
}

void CConverterDlg::OnStopButton() {
    // Without a block there is nothing to stop, as DoConvert starts no batch then.
    if (EngineBlock* block = engineBlock()) {
        OnStop(prompter_, *block);
    }
}

int CConverterDlg::ValidateDiscLabel() {
    return panel_->ValidateDiscLabel();
}

// Gives 0 and leaves both output arguments untouched when no profile is selected. The gauge is
// more than display here: its position, the checked files' minutes set by UpdateTotals, is passed
// along with the disc capacity.
int CConverterDlg::PrepareOutputAndTemp(std::string& tempFolder, FolderLock& tempLock) {
    const ProfileRecord* p = panel_->SelectedProfile();
    if (p == nullptr) {
        return 0;
    }
    // The leading :: picks the free function; without it the name would find this method.
    return ::PrepareOutputAndTemp(*p, OutputFolder(), globals_.isJoinerEdition == 1,
                                  gauge_->GetPos(), capacity_.capacity, SystemFileSystems(),
                                  prompter_, globals_.appTitle, tempFolder, tempLock);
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
    if (text == "--") {
        // Taken anew by a batch: its earlier file is no longer its result.
        rows_->SetOutput(row, {});
    }
    rows_->SetStatus(row, QString::fromStdString(text));
}
void CConverterDlg::SetRowOutput(int row, const std::string& path) {
    rows_->SetOutput(row, path);
}
void CConverterDlg::SetOutputName(int row, const std::string& path) {
    rows_->SetOutput(row, path);
}
void CConverterDlg::ShowFailure(const BatchFailure& failure) {
    // A negative row marks a step that concerns no single file. Such failures are kept here until
    // the next DoConvert, while the others are stored with their row.
    if (failure.row < 0) {
        stepFailures_.push_back(failure);
        return;
    }
    QStringList log;
    for (const std::string& line : failure.report.lines) {
        log << QString::fromLocal8Bit(line.c_str());
    }
    rows_->SetFailure(failure.row, QString::fromLocal8Bit(failure.report.reason.c_str()), log);
}

const SourceItem* CConverterDlg::Item(int row) {
    return rows_->list().at(row);
}

// Neither object is owned. A null notifier means one is made when first needed, but the clock is
// used without a test and must not be null. Set it before a batch starts, or start and end are
// read from different clocks.
void CConverterDlg::SetBatchEndNotice(DesktopNotifier* notifier, TickClock* clock) {
    notifier_ = notifier;
    noticeClock_ = clock;
}

void CConverterDlg::AnnounceBatchEnd() {
    // Unsigned subtraction stays right when the 32-bit millisecond counter wraps: a start at
    // 4294967000 and an end at 704 give 1000.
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
    // If the block is missing, the notice reports a failed batch.
    notifier_->Notify(
        Local(globals_.appTitle),
        Local(BatchEndText(block != nullptr ? block->status : EngineBlock::kStatusFailed)));
}

// Switches the window between idle and converting. busy_ still holds the old state at the top, so
// an end is announced only if a batch was running, and a second call with false stays quiet.
// RefreshCommands reads busy_ and so must follow its change.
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
    // For a disc image the size gauge sits where the progress bar belongs, so it makes way during
    // the batch and returns afterwards. With other profiles the progress area is on show already.
    if (image) {
        ShowGaugeGroup(!busy);
    }
    RefreshCommands();
    panel_->SetControlsEnabled(!busy);
    changeButton_->setEnabled(!busy);
    stopButton_->setEnabled(busy);
}

// A negative row leaves the list where it is.
void CConverterDlg::SetHotRow(int row) {
    if (row >= 0) {
        list_->scrollTo(rows_->index(row, 0));
    }
}

// The result is dropped, so a failed save goes unmentioned here; SaveChoicesOnExit tries again and
// reports it.
void CConverterDlg::CommitPanel() {
    std::string path;
    SaveChoices(&path);
}

// Writes to the user's settings file, or beside the program if no path is set. path is filled in
// before saving, so a failure can be named to the user. True also comes back when the panel's
// Store gives false; then nothing is written and path stays as it was.
bool CConverterDlg::SaveChoices(std::string* path) {
    globals_.settings.OutputFolder = outputFolder_;
    if (!panel_->Store()) {
        return true;
    }
    *path = globals_.settingsFile.writePath;
    if (path->empty()) {
        *path = programFolder_ + std::string(kSettingsFileName);
    } else {
        // The user's configuration folder may not be there yet.
        MakeFolderPath(GetFolderOfPath(*path));
    }
    return SaveSettings(*path, globals_.settings, globals_.profiles, globals_.choices);
}

void CConverterDlg::SaveChoicesOnExit() {
    // The last chance to keep them: a failure here (a full disk) is told, not swallowed.
    if (std::string path; !SaveChoices(&path)) {
        prompter_.Show(SettingsNotSavedText(path), globals_.appTitle, Prompter::Buttons::Ok,
                       Prompter::Icon::Warning);
    }
}

// Adds up the checked rows only, each with the part between its start and end times. Rows cut to
// 60-180 and 0-30 seconds give 2 files and 150 seconds. The gauge gets the same sum in minutes.
void CConverterDlg::UpdateTotals() {
    int64_t seconds = 0;
    int count = 0;
    for (int row = 0; row < rows_->rowCount(); ++row) {
        if (rows_->IsChecked(row)) {
            const SourceItem* item = rows_->list().at(row);
            // Widened before subtracting, so neither the difference nor the sum over many files
            // can overflow 32 bits.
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

// Sets the scale for one kind of disc: with a capacity of 60 and a scale end of 80, blue starts at
// 0 and red at 60, where the marker stands too. capacity_ is kept because PrepareOutputAndTemp
// needs it later.
void CConverterDlg::ConfigureDiscGauge(const std::string& shortname, int videoQuality) {
    capacity_ = DiscCapacityFor(shortname, videoQuality);
    SizeRangeModel& m = gauge_->model();
    // The calls below add to the model, so without clearing, the marks of the previous profile
    // would remain.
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
    // During a batch the progress area keeps its place, even for a disc image.
    ShowGaugeGroup(image && !busy_);
}

// Shows exactly one of the two areas that share the bottom of the window, then brings both the
// gauge position and the totals text up to date.
void CConverterDlg::ShowGaugeGroup(bool gauge) {
    gaugeGroup_->setVisible(gauge);
    progressGroup_->setVisible(!gauge);
    UpdateTotals();
}

// Built afresh for each use, since the entries at the end depend on failures and the selected row.
// The actions are those of the buttons, so they are greyed alike. The caller deletes the menu.
QMenu* CConverterDlg::BuildContextMenu() {
    auto* menu = new QMenu(this);
    menu->setObjectName("SourceList");
    // A null entry stands for a separator; the texts are command names, looked up exactly.
    const char* entries[] = {"Add File(s)...", "Add Folder...", "Remove",        "Remove All",
                             nullptr,          "Move Up",       "Move Down",     nullptr,
                             "Split Video...", "Subtitle...",   "Properties...", nullptr,
                             "Check All",      "Uncheck All"};
    for (const char* entry : entries) {
        if (entry == nullptr) {
            menu->addSeparator();
        } else if (QAction* command = commands_->Find(entry)) {
            menu->addAction(command);
        }
    }
    // Offered only while there is a failure to explain: the menu is otherwise as it always was.
    bool anyLog = !stepFailures_.empty();
    for (int row = 0; row < rows_->rowCount() && !anyLog; ++row) {
        anyLog = !rows_->FailureLog(row).isEmpty() || !rows_->FailureReason(row).isEmpty();
    }
    if (anyLog) {
        menu->addSeparator();
        menu->addAction(commands_->Find("Show Log..."));
    }
    if (!SelectedOutput().empty()) {
        menu->addSeparator();
        menu->addAction(commands_->Find(kPlayOutputText));
    }
    return menu;
}

// The one place where a command gets its text, key, picture, list condition and conduct during a
// batch. The text is also the key for Find and Run, so changing it means changing the button
// tables, the context menu and the On... methods too.
void CConverterDlg::MakeCommands(const std::function<QIcon(int, int)>& icon) {
    commands_ = new WindowCommands(
        this, [this] { return busy_; }, [this] { Show(kBusyRefusal); });
    using Busy = WindowCommands::WhenBusy;
    using List = WindowCommands::ListState;
    auto selected = [](const List& l) { return l.selected > 0; };
    auto one = [](const List& l) { return l.selected == 1; };
    auto any = [](const List& l) { return l.rows > 0; };
    auto add = [this](WindowCommands::Command c) { commands_->Add(std::move(c)); };
    const Busy refuses = Busy::Refuses;
    add({.text = "Add File(s)...",
         .whenBusy = refuses,
         .run = [this] { DoAddFiles(); },
         .icon = icon(502, 503)});
    add({.text = "Add Folder...", .whenBusy = refuses, .run = [this] { DoAddFolder(); }});
    add({.text = "Remove",
         .whenBusy = refuses,
         .run = [this] { DoRemove(); },
         .usable = selected,
         .keys = QKeySequence(Qt::Key_Delete),
         .icon = icon(509, 510)});
    add({.text = "Remove All",
         .whenBusy = refuses,
         .run = [this] { DoRemoveAll(); },
         .usable = any,
         .icon = icon(504, 506)});
    add({.text = "Move Up",
         .whenBusy = refuses,
         .run = [this] { DoMoveUp(); },
         .usable = [](const List& l) { return l.selected > 0 && !l.firstRowSelected; },
         .keys = QKeySequence(Qt::CTRL | Qt::Key_Up),
         .icon = icon(521, 522)});
    add({.text = "Move Down",
         .whenBusy = refuses,
         .run = [this] { DoMoveDown(); },
         .usable = [](const List& l) { return l.selected > 0 && !l.lastRowSelected; },
         .keys = QKeySequence(Qt::CTRL | Qt::Key_Down),
         .icon = icon(519, 520)});
    add({.text = "Select All",
         .whenBusy = Busy::Runs,
         .run = [this] { list_->selectAll(); },
         .usable = any,
         .keys = QKeySequence(Qt::CTRL | Qt::Key_A)});
    add({.text = "Split Video...",
         .whenBusy = refuses,
         .run = [this] { DoSplit(); },
         .usable = one,
         .keys = QKeySequence(Qt::CTRL | Qt::Key_S),
         .icon = icon(529, 530)});
    // Editions without subtitles never get this command. Find then gives null, and the side button
    // is hidden while the list key and the menu entry are left out.
    if (edition_.subtitles) {
        add({.text = "Subtitle...",
             .whenBusy = refuses,
             .run = [this] { DoSubtitle(); },
             .usable = one,
             .keys = QKeySequence(Qt::CTRL | Qt::Key_T),
             .icon = icon(531, 532)});
    }
    add({.text = "Properties...",
         .whenBusy = Busy::Ignores,
         .run = [this] { DoProperties(); },
         .usable = one});
    add({.text = "Check All", .whenBusy = refuses, .run = [this] { DoCheckAll(); }, .usable = any});
    add({.text = "Show Log...", .whenBusy = Busy::Runs, .run = [this] { OnShowLog(); }});
    add({.text = kPlayOutputText,
         .whenBusy = Busy::Runs,
         .run = [this] { DoPlayOutput(); },
         .usable = one});
    add({.text = "Uncheck All",
         .whenBusy = refuses,
         .run = [this] { DoUncheckAll(); },
         .usable = any});
    // The batch and the window's end answer for themselves while a batch runs.
    add({.text = "Convert", .whenBusy = Busy::Runs, .run = [this] { DoConvert(); }});
    add({.text = "Settings", .whenBusy = refuses, .run = [this] { DoSettings(); }});
    add({.text = "About", .whenBusy = Busy::Runs, .run = [this] { DoAbout(); }});
    add({.text = "Home", .whenBusy = Busy::Runs, .run = [this] { DoHome(); }});
    add({.text = "Help",
         .whenBusy = Busy::Runs,
         .run = [this] { DoHelp(); },
         .keys = QKeySequence(Qt::Key_F1)});
    add({.text = "Exit", .whenBusy = Busy::Runs, .run = [this] { DoExit(); }});
}

// Tells the commands how many rows there are, how many are selected and whether the first or last
// is among them. It must run after each change of rows, selection or busy_. Without a selection
// both edge flags are false, so an empty list needs no special case.
void CConverterDlg::RefreshCommands() {
    WindowCommands::ListState state;
    state.rows = rows_->rowCount();
    const std::vector<int> selected = SelectedRows();
    state.selected = static_cast<int>(selected.size());
    state.firstRowSelected = !selected.empty() && selected.front() == 0;
    state.lastRowSelected = !selected.empty() && selected.back() == state.rows - 1;
    commands_->Refresh(state, busy_);
}

// Changes only the flag and the commands, without the clock, the progress bar or the end notice
// that ShowBusy takes care of.
void CConverterDlg::SetBusyFlag(bool busy) {
    busy_ = busy;
    RefreshCommands();
}

// This and the methods below start the command by name instead of calling Do... directly, so the
// busy rule given in MakeCommands applies as it does for a button.
void CConverterDlg::OnAddFiles() {
    commands_->Run("Add File(s)...");
}
void CConverterDlg::OnAddFolder() {
    commands_->Run("Add Folder...");
}
void CConverterDlg::OnRemove() {
    commands_->Run("Remove");
}
void CConverterDlg::OnRemoveAll() {
    commands_->Run("Remove All");
}
void CConverterDlg::OnMoveUp() {
    commands_->Run("Move Up");
}
void CConverterDlg::OnMoveDown() {
    commands_->Run("Move Down");
}
void CConverterDlg::OnCheckAll() {
    commands_->Run("Check All");
}
void CConverterDlg::OnUncheckAll() {
    commands_->Run("Uncheck All");
}
void CConverterDlg::OnSplit() {
    commands_->Run("Split Video...");
}
void CConverterDlg::OnSubtitle() {
    commands_->Run("Subtitle...");
}
void CConverterDlg::OnProperties() {
    commands_->Run("Properties...");
}
void CConverterDlg::OnPlayOutput() {
    commands_->Run(kPlayOutputText);
}
void CConverterDlg::OnAbout() {
    commands_->Run("About");
}
void CConverterDlg::OnHome() {
    commands_->Run("Home");
}
void CConverterDlg::OnHelp() {
    commands_->Run("Help");
}
void CConverterDlg::OnExit() {
    commands_->Run("Exit");
}
void CConverterDlg::OnConvert() {
    commands_->Run("Convert");
}
void CConverterDlg::OnSettings() {
    commands_->Run("Settings");
}

void CConverterDlg::keyPressEvent(QKeyEvent* event) {
    switch (event->key()) {
        case Qt::Key_Escape:
        case Qt::Key_Return:
        case Qt::Key_Enter:
            // QDialog would close on Escape and press a default button on Enter. Both are
            // swallowed, so neither ends the window or starts something by accident.
            event->accept();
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

// Ends the program without asking anything, even during a batch, where closeEvent would refuse.
// The prompter is silenced first, so no later step, such as a failed save, can open a box that
// waits for an answer.
void CConverterDlg::EndOnSignal() {
    ownPrompter_->SetQuiet(true);
    // Nobody is left to answer an open box or dialog: each is closed as Cancel would.
    for (QWidget* widget : QApplication::topLevelWidgets()) {
        if (auto* dialog = qobject_cast<QDialog*>(widget);
            dialog != nullptr && dialog != this && dialog->isVisible()) {
            dialog->reject();
        }
    }
    // A running tool is asked to stop; the batch then ends and the dialog's loop with it.
    if (EngineBlock* block = engineBlock(); block != nullptr && busy_) {
        WriteAbortRequest(*block, 1);
    }
    handOver_->Stop();
    SaveChoicesOnExit();
    done(QDialog::Rejected);
}

void CConverterDlg::closeEvent(QCloseEvent* event) {
    if (RefuseWhenBusy()) {
        event->ignore();
        return;
    }
    // No more files are taken from other starts before the settings are saved and the window goes.
    handOver_->Stop();
    SaveChoicesOnExit();
    event->accept();
    done(QDialog::Rejected);
}

void CConverterDlg::dragEnterEvent(QDragEnterEvent* event) {
    // Drags without URLs, such as plain text, are not accepted.
    if (event->mimeData()->hasUrls()) {
        event->acceptProposedAction();
    }
}

void CConverterDlg::dropEvent(QDropEvent* event) {
    // Accepted even while a batch runs; AddFromOutside then tells the user why nothing was added.
    event->acceptProposedAction();
    AddUrls(event->mimeData()->urls());
}

// Installed on the application, so it sees events of the dialogs as well, and directly on the list
// and its viewport. True means the event goes no further. Not each watched object is a widget,
// hence the type tests before the casts.
bool CConverterDlg::eventFilter(QObject* watched, QEvent* event) {
    // A dialog as narrow as its controls would cut its title in the title bar.
    if (event->type() == QEvent::Show && watched->isWidgetType() && watched != this &&
        static_cast<QWidget*>(watched)->isWindow() && qobject_cast<QDialog*>(watched) != nullptr) {
        auto* dialog = static_cast<QDialog*>(watched);
        const int room = dialog->fontMetrics().horizontalAdvance(dialog->windowTitle()) + 140;
        // A title 200 pixels wide asks for 340, so a dialog of 300 is widened. One whose maximum
        // width is below 340, as with a fixed size, is left alone.
        if (dialog->width() < room && dialog->maximumWidth() >= room) {
            dialog->setMinimumWidth(room);
        }
    }
    // F1 anywhere: the main window's Help, or the page of the dialog it was pressed in.
    if (event->type() == QEvent::KeyPress && watched->isWidgetType() &&
        static_cast<QKeyEvent*>(event)->key() == Qt::Key_F1 &&
        static_cast<QKeyEvent*>(event)->modifiers() == Qt::NoModifier) {
        QWidget* window = static_cast<QWidget*>(watched)->window();
        if (window == this) {
            commands_->Find("Help")->trigger();
        } else {
            openUrl_(help_.PageFor(window));
        }
        return true;
    }
    if (watched == list_ && event->type() == QEvent::KeyPress) {
        // Reached when the list is sent keys without holding the focus.
        auto* key = static_cast<QKeyEvent*>(event);
        if (QAction* command =
                WindowCommands::ForKeys(list_, QKeySequence(key->keyCombination()))) {
            command->trigger();
            return true;
        }
    }
    // During a batch no menu opens, and the event takes its usual way.
    if (watched == list_->viewport() && event->type() == QEvent::ContextMenu && !busy_) {
        auto* e = static_cast<QContextMenuEvent*>(event);
        // The menu is a child of the window and would otherwise stay until the window is
        // destroyed, one more for each right click.
        std::unique_ptr<QMenu> menu(BuildContextMenu());
        menu->exec(e->globalPos());
        return true;
    }
    return QDialog::eventFilter(watched, event);
}
