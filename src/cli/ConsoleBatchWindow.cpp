#include "ConsoleBatchWindow.h"

#include "engine/OutputNaming.h"
#include "profiles/DiscCapacity.h"
#include "profiles/FormatPanel.h"
#include "profiles/SelectedProfile.h"

bool ConsoleBatchWindow::AllSucceeded(int32_t blockStatus) const {
    if (blockStatus != EngineBlock::kStatusOk || rows_.empty()) {
        return false;
    }
    for (const Row& r : rows_) {
        // A join straight from the sources converts no row.
        const bool done = r.status == "OK" || (globals_.isJoinerEdition == 1 && r.status == "--");
        if (r.checked || !done) {
            return false;
        }
    }
    return true;
}

void ConsoleBatchWindow::Say(const std::string& text) {
    prompter_.Show(text, globals_.appTitle, Prompter::Buttons::Ok, Prompter::Icon::None);
}

int ConsoleBatchWindow::ValidateDiscLabel() {
    const ProfileRecord* p = globals_.profiles.at(globals_.settings.OutputFormat);
    if (p == nullptr || !IsDiscImageProfile(p->profile_shortname)) {
        return 1;
    }
    switch (CheckDiscLabel(globals_.settings.DiscLabel)) {
        case 1:
            Say(kDiscLabelEmpty);
            return 0;
        case 2:
            Say(kDiscLabelCharacters);
            return 0;
        default:
            return 1;
    }
}

int ConsoleBatchWindow::PrepareOutputAndTemp(std::string& tempFolder) {
    const ProfileRecord* p = globals_.profiles.at(globals_.settings.OutputFormat);
    if (p == nullptr) {
        return 0;
    }
    int64_t seconds = 0;
    for (const Row& r : rows_) {
        if (r.checked) {
            seconds += static_cast<int64_t>(r.item.endTime) - r.item.startTime;
        }
    }
    const ProfileChoice& c = ChosenChoice(globals_.choices, globals_.settings);
    const DiscCapacity capacity = DiscCapacityFor(p->profile_shortname, c.video_quality);
    return ::PrepareOutputAndTemp(*p, OutputFolder(), globals_.isJoinerEdition == 1,
                                  GaugeMinutes(seconds), capacity.capacity, fileSystems_, prompter_,
                                  globals_.appTitle, tempFolder);
}

void ConsoleBatchWindow::SetChecked(int row, bool checked) {
    if (InRange(row)) {
        rows_[Index(row)].checked = checked;
    }
}

void ConsoleBatchWindow::SetStatus(int row, const std::string& text) {
    if (!InRange(row)) {
        return;
    }
    rows_[Index(row)].status = text;
    // "--" only marks the rows waiting for their turn.
    if (text != "--") {
        out_ << rows_[Index(row)].item.path << ": " << text << "\n" << std::flush;
    }
}

void ConsoleBatchWindow::SetOutputName(int row, const std::string& path) {
    if (InRange(row)) {
        out_ << rows_[Index(row)].item.path << ": written as " << path << "\n" << std::flush;
    }
}

void ConsoleBatchWindow::ShowFailure(const BatchFailure& failure) {
    if (reasons_ == nullptr || failure.report.reason.empty()) {
        return;
    }
    // The file's own line names it already; a step after the rows is named here.
    *reasons_ << (failure.row < 0 ? failure.what + ": " : "  ") << failure.report.reason << "\n"
              << std::flush;
}

void ConsoleBatchWindow::ShowBusy(bool busy) {
    busy_ = busy;
    started_ = 0;
    batchRows_ = 0;
    for (const Row& r : rows_) {
        batchRows_ += r.checked ? 1 : 0;
    }
    lastLabel_.clear();
    lastElapsed_.clear();
}

void ConsoleBatchWindow::SetHotRow(int row) {
    if (!InRange(row)) {
        return;
    }
    out_ << "[" << ++started_ << "/" << batchRows_ << "] " << rows_[Index(row)].item.path << "\n"
         << std::flush;
    lastLabel_.clear();
    lastElapsed_.clear();
}

void ConsoleBatchWindow::SetElapsedText(const std::string& text) {
    if (!busy_) {
        return;  // an identification's progress before the batch
    }
    const std::string label = progressText_.substr(0, progressText_.find(':'));
    // A line per stage and then one a second is enough to follow a run.
    if (label == lastLabel_ && text == lastElapsed_) {
        return;
    }
    lastLabel_ = label;
    lastElapsed_ = text;
    out_ << "  " << progressText_ << "  " << text << "\n" << std::flush;
}
