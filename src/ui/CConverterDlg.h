#pragma once

#include <QDialog>
#include <QList>
#include <QStringList>
#include <QUrl>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "HelpPages.h"
#include "app/Edition.h"
#include "app/PrompterSlot.h"
#include "engine/ConversionBatch.h"
#include "platform/SharedMemory.h"
#include "profiles/DiscCapacity.h"

struct AppGlobals;
struct EngineBlock;
class COutputFormatPanel;
class CSizeRange;
class ConverterServices;
class DesktopNotifier;
class EnginePort;
class FileHandOverPort;
class CFailureLogDlg;
class Prompter;
class QFrame;
class QIcon;
class WindowCommands;
class QLabel;
class QLineEdit;
class QMenu;
class QProgressBar;
class QPushButton;
class QTableView;
class QToolButton;
class QtEventPump;
class QtPrompter;
class SourceRowsModel;
struct LocalPaths;

// Dropped or named files the window does not take, each followed by the names it concerns.
inline constexpr const char* kNotVideoTypeText =
    "These files are not of a video type this program takes and were not added:";
inline constexpr const char* kNameTooLongText =
    "These names are longer than 1023 characters and were not added:";
// The list's command that opens a converted row's file, offered once there is one.
inline constexpr const char* kPlayOutputText = "Play Converted File";

// The main window: the source list, its commands, the output folder, the progress area and the
// disc size gauge.
class CConverterDlg : public QDialog, private BatchWindow {
    Q_OBJECT
public:
    CConverterDlg(AppGlobals& globals, Edition edition, std::string programFolder,
                  QWidget* parent = nullptr);
    // The edition the identity library beside the program names.
    CConverterDlg(AppGlobals& globals, std::string programFolder, QWidget* parent = nullptr);
    ~CConverterDlg() override;

    // Replaceable for tests: message boxes and opening addresses in the desktop's programs.
    void SetPrompter(Prompter* prompter);
    void SetUrlOpener(std::function<void(const QString&)> open) { openUrl_ = std::move(open); }
    // Where the end of a long batch is announced while the window is not active, and the clock
    // that times the batch; the desktop's notifications and the real clock by default.
    void SetBatchEndNotice(DesktopNotifier* notifier, TickClock* clock);
    // What powers the computer off after a batch; none (the default) never does.
    void SetShutDownComputer(std::function<void()> f) { shutDownComputer_ = std::move(f); }

    // A logout or kill: ends as Exit does, without asking, stopping a running tool first.
    void EndOnSignal();

    // The block the tools share with this window; null when it could not be created.
    EngineBlock* engineBlock() const;
    // The number the tools post their messages to.
    int32_t notifyWindow() const { return notifyWindow_; }
    EnginePort* enginePort() const { return port_; }
    SourceRowsModel* rows() const { return rows_; }
    QTableView* sourceList() const { return list_; }
    CSizeRange* gauge() const { return gauge_; }
    QLabel* totalsLine() const { return totals_; }
    QLineEdit* outputFolderBox() const { return folderBox_; }
    const DiscCapacity& discCapacity() const { return capacity_; }
    COutputFormatPanel* panel() const { return panel_; }

    bool busy() const { return busy_; }
    void SetBusyFlag(bool busy);
    ConversionBatch* batch() const;

    // The commands, as the buttons, the menu and the keys reach them (a busy window refuses).
    void OnAddFiles();
    void OnAddFolder();
    void AddDroppedFiles(const std::vector<std::string>& paths);
    // A file manager's drop and the command line's files: local files are added like dropped
    // ones; anything else is refused in one message.
    void AddUrls(const QList<QUrl>& urls);
    void AddFileArguments(const std::vector<std::string>& arguments);
    void OnRemove();
    void OnRemoveAll();
    void OnMoveUp();
    void OnMoveDown();
    void OnCheckAll();
    void OnUncheckAll();
    void OnSplit();
    void OnSubtitle();
    void OnProperties();
    void OnAbout();
    void OnHome();
    void OnHelp();
    void OnExit();
    void OnChangeFolder();
    void OnOpenFolder();
    void OnConvert();
    void OnSettings();
    void OnStopButton();
    // The tools' output for each failed row of the last batch (and its failed step).
    void OnShowLog();
    // The selected row's converted file, in the desktop's player.
    void OnPlayOutput();

    void UpdateTotals() override;
    // Scale and capacity of the gauge for a disc image profile and its quality.
    void ConfigureDiscGauge(const std::string& shortname, int videoQuality);
    // The gauge for the selected profile, shown in the bottom strip for disc images.
    void ShowProfileStrip();
    // The gauge group in place of the progress group, or back.
    void ShowGaugeGroup(bool gauge);
    // The list's context menu as it would open now; the caller owns it.
    QMenu* BuildContextMenu();
    // Copies the panel into the settings and saves them.
    void CommitPanel() override;
    // Probes each path in turn with the window disabled and the scan popup shown.
    void AddPaths(const QStringList& paths);
    void AddPaths(const std::vector<std::string>& paths);
    // The extension test of Add Folder and dropped files, without regard to case.
    static bool PassesExtensionTest(const QString& path, const QString& filter);
    // The order Add Files gives: by name, without regard to case.
    static void SortLikeAddFiles(std::vector<std::string>& paths);

    // Enter and Escape do nothing here; only Exit and the close box end the window.
    void accept() override {}
    void reject() override {}

protected:
    void keyPressEvent(QKeyEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dropEvent(QDropEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    // The batch's view of the window.
    int ValidateDiscLabel() override;
    int PrepareOutputAndTemp(std::string& tempFolder, FolderLock& tempLock) override;
    std::string OutputFolder() override;
    int RowCount() override;
    bool IsChecked(int row) override;
    void SetChecked(int row, bool checked) override;
    void SetStatus(int row, const std::string& text) override;
    void ShowFailure(const BatchFailure& failure) override;
    void SetRowOutput(int row, const std::string& path) override;
    void SetOutputName(int row, const std::string& path) override;
    const SourceItem* Item(int row) override;
    void ShowBusy(bool busy) override;
    void SetHotRow(int row) override;

    void MakeServices();
    // Every command of the window as one action, with the side buttons' icons.
    void MakeCommands(const std::function<QIcon(int, int)>& icon);
    // Enabled states for the selection and the busy flag as they are now.
    void RefreshCommands();
    // What the commands do once they run.
    void DoAddFiles();
    void DoAddFolder();
    void DoRemove();
    void DoRemoveAll();
    void DoMoveUp();
    void DoMoveDown();
    void DoCheckAll();
    void DoUncheckAll();
    void DoSplit();
    void DoSubtitle();
    void DoProperties();
    void DoAbout();
    void DoHome();
    void DoHelp();
    void DoExit();
    void DoConvert();
    void DoSettings();
    void DoPlayOutput();
    // The converted file of the one selected row; empty unless that row converted into one.
    std::string SelectedOutput() const;
    void AddFromOutside(const LocalPaths& named);
    void AnnounceBatchEnd();
    bool RefuseWhenBusy();
    std::vector<int> SelectedRows() const;
    void SelectRow(int row);
    void Show(const std::string& text);
    void BuildLayout();
    // False, after saying why, when the block the tools need could not be created.
    bool EngineBlockReady();
    // The panel's choices into the settings file at *path; false when the file refused them.
    bool SaveChoices(std::string* path);
    void SaveChoicesOnExit();

    AppGlobals& globals_;
    const Edition edition_;
    std::string programFolder_;
    HelpPages help_{programFolder_};
    SharedMemory sharedMemory_;
    int32_t notifyWindow_;
    EnginePort* port_;
    // Later starts' files, from the window's showing until it closes.
    FileHandOverPort* handOver_;
    bool busy_ = false;
    DiscCapacity capacity_{124, 130, 2, 20};

    std::unique_ptr<QtPrompter> ownPrompter_;
    PrompterSlot prompter_;
    std::unique_ptr<QtEventPump> pump_;
    std::unique_ptr<ConverterServices> services_;
    std::unique_ptr<ProgressView> progressView_;
    std::unique_ptr<TickClock> clock_;
    std::unique_ptr<DesktopNotifier> ownNotifier_;
    DesktopNotifier* notifier_ = nullptr;
    TickClock* noticeClock_;
    uint32_t batchStartMs_ = 0;
    std::function<void(const QString&)> openUrl_;
    std::function<void()> shutDownComputer_;

    SourceRowsModel* rows_;
    QTableView* list_;
    QLabel* scanPopup_;
    // The file being probed and how many there are, while files are added.
    int scanIndex_ = 0;
    int scanTotal_ = 0;
    CFailureLogDlg* log_ = nullptr;
    std::vector<BatchFailure> stepFailures_;  // of the last batch, after its rows
    QLineEdit* folderBox_;
    // The folder's own bytes: the box shows them as text, which need not give them back.
    std::string outputFolder_;
    QPushButton* changeButton_;
    QFrame* progressGroup_;
    QProgressBar* progressBar_;
    QLabel* progressText_;
    QLabel* elapsedText_;
    QPushButton* stopButton_;
    QLabel* totals_;
    QFrame* gaugeGroup_;
    CSizeRange* gauge_;
    QToolButton* subtitleButton_;
    COutputFormatPanel* panel_;
    WindowCommands* commands_ = nullptr;
};
