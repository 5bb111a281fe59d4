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

// The main window's part in a batch, for a run without one: the rows are the source files in
// the order given, results and progress become lines of text.
class ConsoleBatchWindow : public BatchWindow, public ProgressView {
public:
    struct Row {
        SourceItem item;
        bool checked = true;
        std::string status;
    };

    // A failure's reason goes to reasons, when given, under the line that names the file.
    ConsoleBatchWindow(AppGlobals& globals, Prompter& prompter, std::ostream& out,
                       const FileSystems& fileSystems, std::ostream* reasons = nullptr)
        : globals_(globals),
          prompter_(prompter),
          out_(out),
          fileSystems_(fileSystems),
          reasons_(reasons) {}

    void Append(const SourceItem& item) { rows_.push_back({item, true, ""}); }
    const std::vector<Row>& rows() const { return rows_; }
    // Every row converted (or, in the joiner edition, joined) and the batch's last status a
    // success.
    bool AllSucceeded(int32_t blockStatus) const;

    // The options were made this run's choices already; nothing is saved.
    void CommitPanel() override {}
    int ValidateDiscLabel() override;
    int PrepareOutputAndTemp(std::string& tempFolder) override;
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

    void SetProgressPos(int) override {}
    void SetRowStatus(int, const std::string&) override {}
    void SetProgressText(const std::string& text) override { progressText_ = text; }
    void SetElapsedText(const std::string& text) override;

private:
    bool InRange(int row) const { return row >= 0 && row < static_cast<int>(rows_.size()); }
    static std::size_t Index(int row) { return static_cast<std::size_t>(row); }
    void Say(const std::string& text);

    AppGlobals& globals_;
    Prompter& prompter_;
    std::ostream& out_;
    const FileSystems& fileSystems_;
    std::ostream* reasons_;
    std::vector<Row> rows_;
    bool busy_ = false;
    int batchRows_ = 0;  // checked when the batch began
    int started_ = 0;
    std::string progressText_;
    // What the last progress line showed: its stage label and its elapsed time.
    std::string lastLabel_, lastElapsed_;
};
