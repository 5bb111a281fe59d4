/*
 * Reports a batch run on an output stream in one of five styles: a line redrawn in place, plain
 * lines, failures with a summary, JSON, or encoded messages for another process. ShowBusy fixes
 * the totals from the checked rows, SetHotRow opens a row, SetElapsedText refreshes its progress
 * and SetStatus closes it, so they have to come in that order. The progress line mixes the open
 * row's position with the media seconds already finished. The in-place line has no newline, so it
 * is wiped before lasting text follows it.
 */
#include "ConsoleBatchWindow.h"

#include "ConsolePrompter.h"
#include "JsonReport.h"
#include "ProgressLine.h"
#include "WorkerProtocol.h"
#include "engine/OutputNaming.h"
#include "profiles/DiscCapacity.h"
#include "profiles/FormatPanel.h"
#include "profiles/SelectedProfile.h"
#include "text/TextFormat.h"

namespace {

// Carriage return, then clear to the end of the line.
constexpr const char* kRewriteLine = "\r\x1b[K";
// How often a pipe or a log gets a "checking n of N" line.
constexpr uint32_t kCheckingLineMs = 5000;
// A worker tells its progress once a second, and in between when it moved this far (of 10000).
constexpr int kWorkerProgressStep = 200;

// The flush matters because the reader at the other end of a pipe would otherwise get the messages
// in late blocks.
void Tell(std::ostream& out, const WorkerMessage& m) {
    out << m.Encode() << std::flush;
}

// "/a/b.avi" gives "b.avi", a path without a slash comes back whole, and one ending in a slash
// gives an empty name.
std::string BaseName(const std::string& path) {
    const std::size_t slash = path.rfind('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

}  // namespace

// An empty list counts as failure, while refused rows are passed over. A row still checked counts
// as unfinished even if its status reads "OK".
bool ConsoleBatchWindow::AllSucceeded(int32_t blockStatus) const {
    if (blockStatus != EngineBlock::kStatusOk || rows_.empty()) {
        return false;
    }
    for (const Row& r : rows_) {
        if (r.refused) {
            continue;
        }
        // A join straight from the sources converts no row.
        const bool done = r.status == "OK" || (globals_.isJoinerEdition == 1 && r.status == "--");
        if (r.checked || !done) {
            return false;
        }
    }
    return true;
}

// The progress line is wiped first, or the message would start in the middle of it.
void ConsoleBatchWindow::Say(const std::string& text) {
    EndInPlaceLine();
    prompter_.Show(text, globals_.appTitle, Prompter::Buttons::Ok, Prompter::Icon::None);
}

// Returns 1 to go on and 0 to stop. Profiles that make no disc image need no label; a missing
// profile also passes here and is turned down by PrepareOutputAndTemp.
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

int ConsoleBatchWindow::PrepareOutputAndTemp(std::string& tempFolder, FolderLock& tempLock) {
    const ProfileRecord* p = globals_.profiles.at(globals_.settings.OutputFormat);
    if (p == nullptr) {
        return 0;
    }
    int64_t seconds = 0;
    for (const Row& r : rows_) {
        if (r.checked) {
            // Widened before subtracting, so neither the difference nor the sum over a long list
            // can overflow an int.
            seconds += static_cast<int64_t>(r.item.endTime) - r.item.startTime;
        }
    }
    const ProfileChoice& c = ChosenChoice(globals_.choices, globals_.settings);
    const DiscCapacity capacity = DiscCapacityFor(p->profile_shortname, c.video_quality);
    // The leading :: picks the free function; without it the name would find this method, which
    // takes other arguments.
    return ::PrepareOutputAndTemp(*p, OutputFolder(), globals_.isJoinerEdition == 1,
                                  GaugeMinutes(seconds), capacity.capacity, fileSystems_, prompter_,
                                  globals_.appTitle, tempFolder, tempLock);
}

void ConsoleBatchWindow::SetChecked(int row, bool checked) {
    if (InRange(row)) {
        rows_[Index(row)].checked = checked;
    }
}

// A range whose end lies before its start counts as 0 seconds: 90 to 60 gives 0, not -30, so it
// can't pull the batch totals down.
double ConsoleBatchWindow::RowSeconds(const Row& r) const {
    return std::max(0, r.item.endTime - r.item.startTime);
}

void ConsoleBatchWindow::SetRowOutput(int row, const std::string& path) {
    if (InRange(row)) {
        rows_[Index(row)].output = path;
    }
}

// Call this before the row's final status: PrintResult reads the stored reason when the status
// arrives. JSON and worker runs print nothing here because their result carries it.
void ConsoleBatchWindow::SetReason(int row, const std::string& reason) {
    if (!InRange(row)) {
        return;
    }
    rows_[Index(row)].reason = reason;
    if (!Is(ConsoleStyle::Kind::Json) && !Is(ConsoleStyle::Kind::Worker) && !reason.empty()) {
        EndInPlaceLine();
        out_ << "  " << reason << "\n" << std::flush;
    }
}

void ConsoleBatchWindow::SetStatus(int row, const std::string& text) {
    if (!InRange(row)) {
        return;
    }
    Row& r = rows_[Index(row)];
    r.status = text;
    // "--" only marks the rows waiting for their turn.
    if (text == "--") {
        return;
    }
    // Only the row opened by SetHotRow is timed here. Its whole length is added whether it
    // succeeded or failed, so the batch fraction also moves on past a failed file. A second final
    // status for the same row would add it again.
    if (busy_ && row == hotRow_) {
        r.seconds = SecondsSince(rowStart_);
        doneSeconds_ += RowSeconds(r);
    }
    PrintResult(r);
}

// For a row whose time the caller measured: it leaves the hot row and the finished seconds alone,
// and prints whatever status it is given.
void ConsoleBatchWindow::ShowResult(int row, const std::string& status, double seconds) {
    if (!InRange(row)) {
        return;
    }
    Row& r = rows_[Index(row)];
    r.status = status;
    r.seconds = seconds;
    PrintResult(r);
}

// Clearing the check keeps the row out of the totals ShowBusy takes; the flag makes AllSucceeded
// and ShowSummary skip it.
void ConsoleBatchWindow::MarkRefused(int row) {
    if (InRange(row)) {
        rows_[Index(row)].refused = true;
        rows_[Index(row)].checked = false;
    }
}

void ConsoleBatchWindow::PrintResult(const Row& r) {
    const std::string& text = r.status;
    // The output path is given only for "OK", so a reader isn't sent to a file from a failed run.
    // "Abortive" replaces any stored reason with "stopped".
    const JsonReport::FileResult result{r.item.path, text == "OK" ? r.output : "", text,
                                        text == "Abortive" ? "stopped" : r.reason, r.seconds};
    switch (style_.kind) {
        case ConsoleStyle::Kind::Json:
            out_ << JsonReport::Result(result);
            break;
        case ConsoleStyle::Kind::Worker: {
            WorkerMessage m;
            m.kind = WorkerMessage::Kind::Result;
            m.result = result;
            out_ << m.Encode();
            break;
        }
        case ConsoleStyle::Kind::Quiet:
            if (text != "OK") {
                out_ << r.item.path << ": " << text << "\n";
            }
            break;
        case ConsoleStyle::Kind::Terminal:
            EndInPlaceLine();
            out_ << r.item.path << ": " << text << "\n";
            break;
        case ConsoleStyle::Kind::Plain:
            out_ << r.item.path << ": " << text << "\n";
            break;
    }
    out_ << std::flush;
}

void ConsoleBatchWindow::SetOutputName(int row, const std::string& path) {
    if (!InRange(row)) {
        return;
    }
    Row& r = rows_[Index(row)];
    r.output = path;  // the result names the file that is there
    if (Is(ConsoleStyle::Kind::Worker)) {
        WorkerMessage m;
        m.kind = WorkerMessage::Kind::WrittenAs;
        m.path = path;
        Tell(out_, m);
        return;
    }
    // JSON readers find the name in the result.
    if (!Is(ConsoleStyle::Kind::Json)) {
        out_ << r.item.path << ": written as " << path << "\n" << std::flush;
    }
}

// A negative row means a step after the rows: it prints as "what: reason", while a row's failure
// prints as an indented reason only. An empty reason prints nothing in any style.
void ConsoleBatchWindow::ShowFailure(const BatchFailure& failure) {
    if (Is(ConsoleStyle::Kind::Worker) && !failure.report.reason.empty()) {
        WorkerMessage m;
        m.kind = WorkerMessage::Kind::Failure;
        m.what = failure.what;
        m.afterRows = failure.row < 0;
        m.result.reason = failure.report.reason;
        Tell(out_, m);
        return;
    }
    if (reasons_ == nullptr || failure.report.reason.empty()) {
        return;
    }
    // The file's own line names it already; a step after the rows is named here.
    EndInPlaceLine();
    *reasons_ << (failure.row < 0 ? failure.what + ": " : "  ") << failure.report.reason << "\n"
              << std::flush;
}

// Called at both ends of a batch. Rows must be checked beforehand, since the totals are taken
// once: checked rows of 60 and 120 seconds give 2 files and 180 seconds, and later unchecking
// doesn't change that.
void ConsoleBatchWindow::ShowBusy(bool busy) {
    busy_ = busy;
    started_ = 0;
    batchRows_ = 0;
    batchSeconds_ = doneSeconds_ = 0;
    for (const Row& r : rows_) {
        batchRows_ += r.checked ? 1 : 0;
        batchSeconds_ += r.checked ? RowSeconds(r) : 0;
    }
    batchStart_ = rowStart_ = clock_.TickMs();
    hotRow_ = -1;
    progressPos_ = -1;
    lastLabel_.clear();
    lastElapsed_.clear();
    if (!busy) {
        EndInPlaceLine();
    }
}

void ConsoleBatchWindow::SetHotRow(int row) {
    if (!InRange(row)) {
        return;
    }
    ++started_;
    hotRow_ = row;
    rowStart_ = clock_.TickMs();
    // -1 stands for no known position, so a new file doesn't begin with the last one's fraction.
    // Clearing the label and elapsed text lets its first progress line through even if both read
    // the same as before.
    progressPos_ = -1;
    lastLabel_.clear();
    lastElapsed_.clear();
    toldPos_ = -1;
    if (Is(ConsoleStyle::Kind::Terminal)) {
        ShowProgressInPlace();
    } else if (Is(ConsoleStyle::Kind::Worker)) {
        WorkerMessage m;
        m.kind = WorkerMessage::Kind::Started;
        m.mediaSeconds = RowSeconds(rows_[Index(row)]);
        Tell(out_, m);
    } else {
        PrintStarted(started_, rows_[Index(row)]);
    }
}

void ConsoleBatchWindow::ShowStarted(int row) {
    if (InRange(row)) {
        // Runs at once start in any order; the number stays the row's place in the list.
        PrintStarted(row + 1, rows_[Index(row)]);
    }
}

void ConsoleBatchWindow::PrintStarted(int n, const Row& r) {
    if (Is(ConsoleStyle::Kind::Plain)) {
        out_ << "[" << n << "/" << batchRows_ << "] " << r.item.path << "\n" << std::flush;
    }
}

void ConsoleBatchWindow::SetElapsedText(const std::string& text) {
    if (!busy_) {
        return;  // an identification's progress before the batch
    }
    if (Is(ConsoleStyle::Kind::Terminal)) {
        ShowProgressInPlace();
        return;
    }
    if (!Is(ConsoleStyle::Kind::Plain) && !Is(ConsoleStyle::Kind::Worker)) {
        return;
    }
    // Only the part before the colon is compared, so a changing figure behind it doesn't make a
    // new line by itself. Without a colon the whole text is the label.
    const std::string label = progressText_.substr(0, progressText_.find(':'));
    // A line per stage and then one a second is enough to follow a run.
    const bool moved = progressPos_ >= 0 && progressPos_ - toldPos_ >= kWorkerProgressStep;
    if (label == lastLabel_ && text == lastElapsed_ && !(moved && Is(ConsoleStyle::Kind::Worker))) {
        return;
    }
    lastLabel_ = label;
    lastElapsed_ = text;
    if (Is(ConsoleStyle::Kind::Worker)) {
        TellProgress(text);
    } else {
        ShowProgressText(progressText_, text);
    }
}

void ConsoleBatchWindow::TellProgress(const std::string& elapsed) {
    // Remembered so that the next step is measured from here: after telling 1000, position 1199
    // waits for the clock and 1200 is sent at once.
    toldPos_ = progressPos_;
    WorkerMessage m;
    m.kind = WorkerMessage::Kind::Progress;
    m.fraction = progressPos_ < 0 ? -1 : progressPos_ / 10000.0;
    m.stage = progressText_;
    m.elapsed = elapsed;
    Tell(out_, m);
}

void ConsoleBatchWindow::ShowProgressText(const std::string& progressText,
                                          const std::string& elapsed) {
    if (Is(ConsoleStyle::Kind::Plain)) {
        out_ << "  " << progressText << "  " << elapsed << "\n" << std::flush;
    }
}

void ConsoleBatchWindow::ShowProgressInPlace() {
    ProgressLine line;
    const std::string stage = progressText_.substr(0, progressText_.find(':'));
    // The stage names are compared letter for letter, odd spelling included; a changed text would
    // fall to the other branch and lose the file's name and counts.
    const bool converting = hotRow_ >= 0 && (stage.empty() || stage == "Current File Converted" ||
                                             stage == "Joinning Video Files");
    line.fraction = progressPos_ < 0 ? -1 : progressPos_ / 10000.0;
    if (converting) {
        const Row& r = rows_[Index(hotRow_)];
        line.label = BaseName(r.item.path);
        line.elapsed = SecondsSince(rowStart_);
        line.mediaSeconds = RowSeconds(r);
        line.file = started_;
        line.files = batchRows_;
        // With rows of 60 and 120 seconds, the first finished and the second at 5000 of 10000,
        // done is 60 + 0.5 * 120 = 120, and 120 / 180 is about 0.67. The max keeps an unknown
        // fraction of -1 from taking seconds away. The min below holds the result at 1 when a
        // finished row's position is still set and is counted twice.
        const double done = doneSeconds_ + std::max(0.0, line.fraction) * line.mediaSeconds;
        line.batchFraction = batchSeconds_ > 0 ? std::min(1.0, done / batchSeconds_) : -1;
        line.batchElapsed = SecondsSince(batchStart_);
    } else {
        // Authoring after the files: the stage is the whole line.
        line.label = stage;
        line.elapsed = SecondsSince(batchStart_);
    }
    DrawInPlaceLine(line.Text(style_.columns));
}

void ConsoleBatchWindow::DrawInPlaceLine(const std::string& text) {
    out_ << kRewriteLine << text << std::flush;
    inPlaceLine_ = true;
}

// The flag makes this do nothing unless a line was drawn, so any style can call it without putting
// escape codes into a log or a pipe.
void ConsoleBatchWindow::EndInPlaceLine() {
    if (inPlaceLine_) {
        out_ << kRewriteLine << std::flush;
        inPlaceLine_ = false;
    }
}

void ConsoleBatchWindow::ShowChecking(int n, int count) {
    const std::string text = "checking " + std::to_string(n) + " of " + std::to_string(count);
    if (Is(ConsoleStyle::Kind::Terminal)) {
        DrawInPlaceLine(text);
        if (n == count) {
            EndInPlaceLine();
        }
        return;
    }
    if (!Is(ConsoleStyle::Kind::Plain)) {
        return;
    }
    const uint32_t now = clock_.TickMs();
    // The first and then one every few seconds: a long list is seen to move, a short one is
    // not drowned.
    if (n == 1 || now - lastChecking_ >= kCheckingLineMs) {
        lastChecking_ = now;
        out_ << text << "\n" << std::flush;
    }
}

// Writes the whole result for a source that was turned down, with no output and 0 seconds. The
// other styles print nothing here.
void ConsoleBatchWindow::ShowRefused(const std::string& path, const std::string& reason) {
    const JsonReport::FileResult result{path, "", "refused", reason, 0};
    if (Is(ConsoleStyle::Kind::Json)) {
        out_ << JsonReport::Result(result) << std::flush;
    } else if (Is(ConsoleStyle::Kind::Worker)) {
        WorkerMessage m;
        m.kind = WorkerMessage::Kind::Result;
        m.result = result;
        Tell(out_, m);
    }
}

// The refused count comes from the caller, so rows marked refused are skipped rather than counted
// as failed. Statuses "OK", "OK", "Abortive" and "--" with one refusal give "2 OK, 1 failed, 1
// refused, 1 not converted".
void ConsoleBatchWindow::ShowSummary(int refused, bool stopped) {
    if (Is(ConsoleStyle::Kind::Json) || Is(ConsoleStyle::Kind::Worker)) {
        return;
    }
    EndInPlaceLine();
    int ok = 0, failed = 0, notDone = 0;
    for (const Row& r : rows_) {
        if (r.refused) {
            continue;
        }
        if (r.status == "OK") {
            ++ok;
        } else if (r.status.empty() || r.status == "--") {
            ++notDone;
        } else {
            ++failed;
        }
    }
    std::string text = std::to_string(ok) + " OK, " + std::to_string(failed) + " failed";
    if (refused > 0) {
        text += ", " + std::to_string(refused) + " refused";
    }
    // A join can leave its rows at "--" although they were used, so the joiner doesn't report them
    // as not converted.
    if (notDone > 0 && globals_.isJoinerEdition != 1) {
        text += ", " + std::to_string(notDone) + " not converted";
    }
    text += stopped ? ", stopped after " : ", in ";
    out_ << text << FormatDuration(SecondsSince(runStart_)) << "\n" << std::flush;
}
