#pragma once

#include <functional>
#include <string>
#include <vector>

#include "app/AppGlobals.h"
#include "app/Prompter.h"
#include "engine/DecoderScript.h"
#include "engine/EngineBlock.h"
#include "engine/EngineProgress.h"
#include "engine/EngineRunner.h"
#include "engine/SourceItem.h"
#include "platform/FolderLock.h"

// Why a row (or the step after the rows: authoring, joining) failed: the tool's one-line reason
// and the last lines of its error output.
struct BatchFailure {
    int row = -1;      // -1 for the step after the rows
    std::string what;  // the row's source, or the step's name
    ToolReport report;
};

// A row of a disc image or a join converted outside the batch's own loop, into its numbered
// piece; a join's pieces are all made alike from the batch's first checked source.
struct BatchPiece {
    int row = 0;
    std::string source;
    std::string output;
    std::string firstSource;
    int32_t firstWidth = 0, firstHeight = 0;
};

// What the batch needs of the main window: its rows, its checks and its busy look.
class BatchWindow {
public:
    virtual ~BatchWindow() = default;
    virtual void CommitPanel() = 0;
    virtual int ValidateDiscLabel() = 0;
    // 1 when the batch may start; sets the temp folder when one is used, and takes tempLock on
    // the place it lies in, which the batch lets go once it has deleted the folder.
    virtual int PrepareOutputAndTemp(std::string& tempFolder, FolderLock& tempLock) = 0;
    virtual std::string OutputFolder() = 0;
    virtual int RowCount() = 0;
    virtual bool IsChecked(int row) = 0;
    virtual void SetChecked(int row, bool checked) = 0;
    virtual void SetStatus(int row, const std::string& text) = 0;
    // The engine put the row's output under another name, the one chosen being taken meanwhile.
    virtual void SetOutputName(int /*row*/, const std::string& /*path*/) {}
    // Called after SetStatus(row, "Fail") with the reason the tool gave.
    virtual void ShowFailure(const BatchFailure&) {}
    virtual const SourceItem* Item(int row) = 0;
    // The window's side of entering and leaving the busy state: controls, bottom strip, progress.
    virtual void ShowBusy(bool busy) = 0;
    // The row being converted is shown and scrolled to; -1 clears it.
    virtual void SetHotRow(int row) = 0;
    virtual void UpdateTotals() = 0;
    // The file the row is converted into, told before the engine starts on it.
    virtual void SetRowOutput(int /*row*/, const std::string& /*path*/) {}
};

// Convert (or Join): every checked row through the engine, then authoring or joining.
class ConversionBatch {
public:
    struct Context {
        AppGlobals* globals = nullptr;
        BatchWindow* window = nullptr;
        Prompter* prompter = nullptr;
        EngineRunner* runner = nullptr;
        EngineBlock* block = nullptr;
        const DecoderScript* script = nullptr;
        TickClock* clock = nullptr;
        int32_t notifyWindow = 0;
        std::string enginePath;
        std::string windowsFolder;  // fonts live below it
        // The steps after the loop; each returns the block status it leaves (0 success).
        std::function<int(const std::string& tempFolder)> authorDvd;
        std::function<int(const std::string& tempFolder)> authorVideoCd;
        std::function<void()> shutdownCountdown;
        // Converts the checked rows of a disc image or a join elsewhere, several at once, each
        // into its piece, instead of the loop; the image is then authored, or the pieces
        // joined, as after the loop. Returns the block status the loop would leave. Empty: the
        // loop.
        std::function<int32_t(const std::vector<BatchPiece>& pieces)> convertPieces;
        // A batch that makes one piece of another's disc image or join: its one checked row goes
        // into output, a file of that batch's temp folder, which is neither prepared nor removed
        // here, and nothing is authored or joined after it. Empty output: a batch of its own.
        BatchPiece piece;
    };

    explicit ConversionBatch(Context c) : c_(std::move(c)) {}

    void RunBatch();
    bool busy() const { return busy_; }
    int currentRow() const { return progress_.currentRow; }
    // Read by the progress display while a tool runs.
    BatchProgressState& progress() { return progress_; }
    const std::string& tempFolder() const { return tempFolder_; }
    // What failed in the last batch, in order.
    const std::vector<BatchFailure>& failures() const { return failures_; }

private:
    void SetBusy(bool busy);
    void Message(const std::string& text);
    void PrepareBlock(int32_t totalSeconds);
    // Starts the engine, shows hotRow (unless -1) once it runs and waits for it; false when it
    // could not start. What a run that died left half-written is removed.
    bool RunEngine(const std::string& arguments, const std::string& output, int hotRow);
    // The joiner edition's merge of the pieces, or of the sources themselves; the block status.
    int32_t JoinVideos(const ProfileRecord& profile);
    // Deletes the batch's temp folder, when there is one, and lets its lock go; false when the
    // folder stays.
    bool RemoveTempFolder();

    Context c_;
    bool busy_ = false;
    int checkedCount_ = 0;
    int joinTotalSeconds_ = 0;
    std::string firstCheckedPath_;
    int32_t firstCheckedWidth_ = 0;
    int32_t firstCheckedHeight_ = 0;
    std::string tempFolder_;
    FolderLock tempLock_;  // held while tempFolder_ is this batch's
    BatchProgressState progress_;
    std::vector<BatchFailure> failures_;
};

inline constexpr const char* kBusyRefusal = "Converting, don't allow this operation!";
