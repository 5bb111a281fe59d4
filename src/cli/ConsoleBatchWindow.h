#pragma once

#include <ostream>
#include <string>
#include <vector>

#include "app/AppGlobals.h"
#include "app/Prompter.h"
#include "engine/ConversionBatch.h"
#include "engine/EngineProgress.h"
#include "engine/SourceItem.h"
#include "platform/FileSystems.h"

// How a run without the window reports: plain lines for a pipe or a log (at most one progress
// line a second), a line rewritten in place on a terminal, only failures and the summary, or a
// JSON object per finished file; a worker of a parallel batch tells its coordinator everything in
// machine lines.
struct ConsoleStyle {
    enum class Kind { Plain, Terminal, Quiet, Json, Worker };
    Kind kind = Kind::Plain;
    std::size_t columns = 0;  // the terminal's width; 0 when unknown
};

// The main window's part in a batch, for a run without one: the rows are the source files in
// the order given, results and progress become lines of text.
class ConsoleBatchWindow : public BatchWindow, public ProgressView {
public:
    struct Row {
        SourceItem item;
        bool checked = true;
        std::string status;
        std::string output;    // the file it is converted into, once known
        std::string reason;    // why it failed, once known
        double seconds = 0;    // how long its conversion took
        bool refused = false;  // turned down by its probe: counted apart
    };

    // Without a clock the steady clock times the files. A failure's reason goes to reasons,
    // when given, under the line that names the file.
    ConsoleBatchWindow(AppGlobals& globals, Prompter& prompter, std::ostream& out,
                       const FileSystems& fileSystems, ConsoleStyle style = ConsoleStyle{},
                       TickClock* clock = nullptr, std::ostream* reasons = nullptr)
        : globals_(globals),
          prompter_(prompter),
          out_(out),
          fileSystems_(fileSystems),
          clock_(clock != nullptr ? *clock : ownClock_),
          style_(style),
          reasons_(reasons),
          runStart_(clock_.TickMs()) {}

    void Append(const SourceItem& item) { rows_.push_back({item, true, "", "", "", 0, false}); }
    const std::vector<Row>& rows() const { return rows_; }
    // Every row converted (or, in the joiner edition, joined) and the batch's last status a
    // success.
    bool AllSucceeded(int32_t blockStatus) const;

    // Before the batch: source n of count is being checked.
    void ShowChecking(int n, int count);
    // A source refused before the batch, with the reason the user was told.
    void ShowRefused(const std::string& path, const std::string& reason);
    // Why the row failed, printed under its result.
    void SetReason(int row, const std::string& reason);
    // After the batch: how many files did what, and in how long.
    void ShowSummary(int refused, bool stopped);

    // A parallel batch's coordinator tells what its workers did through these: the row's
    // conversion began, a progress line of one of them, the row's result.
    void ShowStarted(int row);
    void ShowProgressText(const std::string& progressText, const std::string& elapsed);
    void ShowResult(int row, const std::string& status, double seconds);
    // The row's source was refused after all; the summary counts it with the refusals.
    void MarkRefused(int row);

    // The options were made this run's choices already; nothing is saved.
    void CommitPanel() override {}
    int ValidateDiscLabel() override;
    int PrepareOutputAndTemp(std::string& tempFolder, FolderLock& tempLock) override;
    std::string OutputFolder() override { return globals_.settings.OutputFolder; }
    int RowCount() override { return static_cast<int>(rows_.size()); }
    bool IsChecked(int row) override { return InRange(row) && rows_[Index(row)].checked; }
    void SetChecked(int row, bool checked) override;
    void SetStatus(int row, const std::string& text) override;
    void SetOutputName(int row, const std::string& path) override;
    void ShowFailure(const BatchFailure& failure) override;
    const SourceItem* Item(int row) override {
        return InRange(row) ? &rows_[Index(row)].item : nullptr;
    }
    void ShowBusy(bool busy) override;
    void SetHotRow(int row) override;
    void UpdateTotals() override {}
    void SetRowOutput(int row, const std::string& path) override;

    void SetProgressPos(int pos) override { progressPos_ = pos; }
    void SetRowStatus(int, const std::string&) override {}
    void SetProgressText(const std::string& text) override { progressText_ = text; }
    void SetElapsedText(const std::string& text) override;

private:
    bool InRange(int row) const { return row >= 0 && row < static_cast<int>(rows_.size()); }
    static std::size_t Index(int row) { return static_cast<std::size_t>(row); }
    void Say(const std::string& text);
    bool Is(ConsoleStyle::Kind kind) const { return style_.kind == kind; }
    double SecondsSince(uint32_t tick) { return (clock_.TickMs() - tick) / 1000.0; }
    double RowSeconds(const Row& r) const;
    // Ends the line being rewritten so that a line of its own can follow.
    void EndInPlaceLine();
    void DrawInPlaceLine(const std::string& text);
    void ShowProgressInPlace();
    void PrintResult(const Row& r);
    void PrintStarted(int n, const Row& r);
    void TellProgress(const std::string& elapsed);

    AppGlobals& globals_;
    Prompter& prompter_;
    std::ostream& out_;
    const FileSystems& fileSystems_;
    SteadyTickClock ownClock_;
    TickClock& clock_;
    ConsoleStyle style_;
    std::ostream* reasons_;
    std::vector<Row> rows_;
    bool busy_ = false;
    int batchRows_ = 0;  // checked when the batch began
    int started_ = 0;
    int hotRow_ = -1;
    int progressPos_ = -1;  // 0..10000 of the current stage; -1 unknown
    std::string progressText_;
    // What the last progress line showed: its stage label and its elapsed time.
    std::string lastLabel_, lastElapsed_;
    bool inPlaceLine_ = false;  // a terminal line waits to be rewritten
    int toldPos_ = -1;          // the progress a worker told last
    uint32_t runStart_;         // the summary's time counts the checks too
    uint32_t batchStart_ = 0, rowStart_ = 0, lastChecking_ = 0;
    double batchSeconds_ = 0;  // media seconds of the rows checked when the batch began
    double doneSeconds_ = 0;   // ... of those finished
};
