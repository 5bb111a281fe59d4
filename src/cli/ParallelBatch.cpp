/*
 * Runs a batch as one worker per source or piece and merges what the workers tell into one report.
 * Run and ConvertPieces give each task the index of its row in the coordinator, build its
 * arguments and hand the list to RunWorkers, which polls the launcher until nothing is left. Lines
 * and ends come back through the events to the Coordinator: progress shows as it comes, while
 * results are held until the rows before them have ended. Stop requests are followed in the same
 * loop, and Finish prints what is still held.
 */
#include "ParallelBatch.h"

#include <algorithm>

#include "BatchCpuLimit.h"
#include "BatchMode.h"
#include "ConsolePump.h"
#include "LocalLauncher.h"
#include "ProgressLine.h"
#include "RunningBlock.h"
#include "SlurmLauncher.h"
#include "WorkerProtocol.h"
#include "engine/BatchEndNotice.h"
#include "engine/EngineBlock.h"
#include "platform/FileSystems.h"
#include "text/TextFormat.h"

namespace {

using Kind = WorkerMessage::Kind;

// How long a poll waits, and how often the terminal's block is redrawn at most.
constexpr int kPollMs = 100;
constexpr uint32_t kRedrawMs = 250;
// At most one plain progress line a second for the whole batch, as for one file at a time.
constexpr uint32_t kPlainProgressMs = 1000;
// After a second Ctrl+C the workers have this long to end their tools themselves.
constexpr uint32_t kKillGraceMs = 2000;

std::string BaseName(const std::string& path) {
    const std::size_t slash = path.rfind('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

// Compares the whole text, line break included, so a message that merely contains an end notice is
// still printed as a message.
bool IsEndNotice(const std::string& text) {
    return text == BatchEndText(EngineBlock::kStatusOk) + "\n" ||
           text == BatchEndText(EngineBlock::kStatusStopped) + "\n";
}

// One source's worker as the coordinator follows it.
struct WorkerRow {
    int windowRow = 0;
    // started holds only while the worker runs: OnEnded clears it, which takes the row's line out
    // of the terminal's block.
    bool started = false, ended = false, hasResult = false;
    double mediaSeconds = 0;
    // Below 0 until the first progress message; BatchFraction counts that as 0.
    double fraction = -1;
    uint32_t startTick = 0;
    std::vector<WorkerMessage> held;  // what is printed when its turn in the list comes
    // Kept apart from held, because each worker may tell an end while the batch tells one.
    std::string endNotice;
};

// The state of one run of the coordinator.
class Coordinator {
public:
    // A coordinator that tells the batch's end itself, or leaves it to the batch whose pieces
    // it makes.
    Coordinator(const ParallelBatch::Setup& s, ConsoleBatchWindow& window, TickClock& clock,
                bool tellsEnd)
        : s_(s), window_(window), clock_(clock), block_(*s.out), tellsEnd_(tellsEnd) {}

    void Add(int windowRow) {
        WorkerRow row;
        row.windowRow = windowRow;
        rows_.push_back(std::move(row));
    }
    void OnLine(int index, const std::string& line);
    // A worker's warning, printed where the block stood; the block comes back below it.
    void PrintAbove(const std::string& text);
    void OnEnded(int index, int exitCode, const std::string& state);
    // Follows Ctrl+C: the first asks every worker to stop, a second ends them.
    void CheckStop(WorkerLauncher& launcher);
    void Redraw(bool now);
    // Prints what can be printed in list order.
    void Flush();
    void Finish();
    int refused() const { return refused_; }
    bool stopped() const { return stopSent_; }

private:
    void Print(WorkerRow& row, const WorkerMessage& m);
    double BatchFraction() const;

    // A reference, so the setup has to outlive the coordinator.
    const ParallelBatch::Setup& s_;
    ConsoleBatchWindow& window_;
    TickClock& clock_;
    RunningBlock block_;
    bool tellsEnd_;
    std::vector<WorkerRow> rows_;
    // The rows before this one are printed for good. Only Flush moves it, and only past rows that
    // have ended.
    std::size_t nextToPrint_ = 0;
    int refused_ = 0;
    // Each turns true once and never back, so a request is not repeated although CheckStop runs
    // before every poll.
    bool stopSent_ = false, againSent_ = false, killSent_ = false;
    uint32_t againAt_ = 0, lastDraw_ = 0, lastPlainProgress_ = 0;
    bool plainProgressShown_ = false;
    // Reads clock_, so it must stay declared below it: members are initialized in the order of
    // their declaration.
    const uint32_t start_ = clock_.TickMs();
};

bool Terminal(const ParallelBatch::Setup& s) {
    return s.style.kind == ConsoleStyle::Kind::Terminal;
}

void Coordinator::OnLine(int index, const std::string& line) {
    // An index without a row is dropped, as it would reach outside the vector.
    if (index < 0 || index >= static_cast<int>(rows_.size())) {
        return;
    }
    WorkerRow& row = rows_[static_cast<std::size_t>(index)];
    const WorkerMessage m = WorkerMessage::Decode(line);
    const uint32_t now = clock_.TickMs();
    switch (m.kind) {
        case Kind::Unknown:
            PrintAbove(line + "\n");
            break;
        case Kind::Started:
            row.started = true;
            row.startTick = now;
            row.mediaSeconds = m.mediaSeconds;
            window_.ShowStarted(row.windowRow);
            Redraw(true);
            break;
        case Kind::Progress:
            // Stored before the time check below, so the batch's percentage uses the newest value
            // even when no line is printed.
            row.fraction = m.fraction;
            // The unsigned difference stays right when the tick count wraps: from 0xFFFFFF00 to
            // 0x300 it is 0x400, or 1024 ms, enough for a new line. The flag lets the first line
            // through whatever the clock reads.
            if (!plainProgressShown_ || now - lastPlainProgress_ >= kPlainProgressMs) {
                plainProgressShown_ = true;
                lastPlainProgress_ = now;
                window_.ShowProgressText(m.stage, m.elapsed);
            }
            Redraw(false);
            break;
        case Kind::WrittenAs:
        case Kind::Result:
        case Kind::Failure:
            // Only a Result settles the row. A worker that is lost after telling just a Failure
            // still gets a result made up in OnEnded.
            row.hasResult = row.hasResult || m.kind == Kind::Result;
            row.held.push_back(m);
            break;
        case Kind::Message:
            if (IsEndNotice(m.text)) {
                row.endNotice = m.text;
            } else {
                PrintAbove(m.text);
            }
            break;
    }
}

void Coordinator::PrintAbove(const std::string& text) {
    block_.Erase();
    *s_.err << text << std::flush;
    Redraw(true);
}

void Coordinator::OnEnded(int index, int exitCode, const std::string& state) {
    if (index < 0 || index >= static_cast<int>(rows_.size())) {
        return;
    }
    WorkerRow& row = rows_[static_cast<std::size_t>(index)];
    row.ended = true;
    row.started = false;
    // A worker that was lost or died says nothing of its own; one that stopped before its
    // conversion, or whose batch refused to start, leaves the row not converted.
    const bool lost = (exitCode < 0 && !stopSent_) || exitCode > kBatchStopped;
    // A negative code after a stop was sent is no loss: LocalLauncher reports workers that were
    // still waiting that way. The made-up Result goes in before its Failure, since the reason is
    // printed under the line that names the file, and both wait in held so that they keep their
    // turn in the list.
    if (!row.hasResult && lost) {
        WorkerMessage result;
        result.kind = Kind::Result;
        result.result.status = "Fail";
        row.held.push_back(result);
        WorkerMessage failure;
        failure.kind = Kind::Failure;
        // The launcher's wording is preferred to the bare number: LocalLauncher turns code 137
        // into "ended by signal 9", as 137 - 128 is 9.
        failure.result.reason = "the worker ended: " +
                                (state.empty() ? "exit code " + std::to_string(exitCode) : state);
        row.held.push_back(failure);
    }
    Flush();
    Redraw(true);
}

void Coordinator::Print(WorkerRow& row, const WorkerMessage& m) {
    const int r = row.windowRow;
    switch (m.kind) {
        case Kind::WrittenAs:
            window_.SetOutputName(r, m.path);
            break;
        case Kind::Result:
            // A refusal leaves the switch before SetChecked and ShowResult, so it is counted in
            // refused_ and not shown as a conversion that failed.
            if (m.result.status == "refused") {
                window_.MarkRefused(r);
                window_.ShowRefused(m.result.source, m.result.reason);
                ++refused_;
                break;
            }
            window_.SetChecked(r, false);
            if (!m.result.output.empty()) {
                window_.SetRowOutput(r, m.result.output);
            }
            window_.ShowResult(r, m.result.status, m.result.seconds);
            break;
        case Kind::Failure: {
            BatchFailure failure;
            // The window's InRange turns -1 down, so a failure told after the rows is tied to none
            // of them.
            failure.row = m.afterRows ? -1 : r;
            failure.what = m.what;
            failure.report.reason = m.result.reason;
            window_.ShowFailure(failure);
            break;
        }
        // OnLine and OnEnded hold only the three kinds above.
        default:
            break;
    }
}

// If rows 0 and 2 have ended while row 1 runs, row 0 is printed and row 2 waits; the end of row 1
// then releases both.
void Coordinator::Flush() {
    bool erased = false;
    while (nextToPrint_ < rows_.size() && rows_[nextToPrint_].ended) {
        WorkerRow& row = rows_[nextToPrint_++];
        // Erased once, before the first text, and left alone when nothing is to be printed.
        if (!row.held.empty() && !erased) {
            block_.Erase();
            erased = true;
        }
        for (const WorkerMessage& m : row.held) {
            Print(row, m);
        }
        row.held.clear();
    }
}

// Every source weighs the same, whatever its length. Of four rows, one ended, one at 0.5, one
// started without progress and one waiting give (1 + 0.5 + 0 + 0) / 4 = 0.375, shown as 37 %.
double Coordinator::BatchFraction() const {
    double done = 0;
    for (const WorkerRow& r : rows_) {
        done += r.ended ? 1.0 : r.started ? std::max(0.0, r.fraction) : 0.0;
    }
    return rows_.empty() ? 0 : done / static_cast<double>(rows_.size());
}

// With now set the draw ignores kRedrawMs, for a start, an end or text printed above. It still
// sets lastDraw_, so the next routine draw is put off too.
void Coordinator::Redraw(bool now) {
    if (!Terminal(s_)) {
        return;
    }
    const uint32_t tick = clock_.TickMs();
    if (!now && tick - lastDraw_ < kRedrawMs) {
        return;
    }
    lastDraw_ = tick;
    std::vector<std::string> lines;
    int finished = 0, running = 0;
    for (const WorkerRow& r : rows_) {
        finished += r.ended ? 1 : 0;
        if (!r.started) {
            continue;
        }
        ++running;
        ProgressLine line;
        line.label = BaseName(window_.rows()[static_cast<std::size_t>(r.windowRow)].item.path);
        line.fraction = r.fraction;
        line.elapsed = (tick - r.startTick) / 1000.0;
        line.mediaSeconds = r.mediaSeconds;
        lines.push_back(line.Text(s_.style.columns));
    }
    const double fraction = BatchFraction();
    const double elapsed = (tick - start_) / 1000.0;
    std::string total = "batch: " + std::to_string(finished) + " of " +
                        std::to_string(rows_.size()) + " done, " + std::to_string(running) +
                        " running, " + std::to_string(static_cast<int>(fraction * 100.0)) + " %";
    // A negative value means there is no estimate, and the time left is not mentioned.
    if (const double left = RemainingSeconds(fraction, elapsed); left >= 0) {
        total += ", " + AboutTimeLeft(left);
    }
    total += "  " + FormatDuration(elapsed) + " elapsed";
    // One column stays free: at 80 columns the total is cut to 79 characters, so it cannot wrap
    // onto a second line. A width of 0 is unknown and cuts nothing; the test also keeps the
    // unsigned subtraction from wrapping.
    if (s_.style.columns > 1 && total.size() > s_.style.columns - 1) {
        total.resize(s_.style.columns - 1);
    }
    lines.push_back(total);
    block_.Draw(lines);
}

// When both signals arrive between two polls, one call sends both requests, so the workers still
// get two. The grace counts from the second.
void Coordinator::CheckStop(WorkerLauncher& launcher) {
    const uint32_t now = clock_.TickMs();
    if (StopRequested() && !stopSent_) {
        stopSent_ = true;
        launcher.StopAll(false);
    }
    if (StopRequestedAgain() && !againSent_) {
        // Each worker takes a second request as its own second Ctrl+C; the ones that still
        // cannot end are killed after a grace.
        againSent_ = true;
        againAt_ = now;
        launcher.StopAll(false);
    }
    if (againSent_ && !killSent_ && now - againAt_ >= kKillGraceMs) {
        killSent_ = true;
        launcher.StopAll(true);
    }
}

void Coordinator::Finish() {
    for (WorkerRow& row : rows_) {
        // A row whose end was never told would stop Flush and keep the results after it unprinted.
        row.ended = true;
    }
    Flush();
    block_.Erase();
    if (!tellsEnd_) {
        return;
    }
    // The end of the batch is told once: a stop if any run was stopped, else the last run's.
    std::string notice;
    for (const WorkerRow& row : rows_) {
        if (row.endNotice == BatchEndText(EngineBlock::kStatusStopped) + "\n") {
            notice = row.endNotice;
            break;
        }
        // Empty notices are skipped, so a last worker that told no end does not wipe out an
        // earlier one.
        if (!row.endNotice.empty()) {
            notice = row.endNotice;
        }
    }
    if (!notice.empty()) {
        *s_.err << notice << std::flush;
    }
}

// Whether the coordinator holds the CPU Usage limit for the whole batch.
bool HoldsCpuLimit(const ParallelBatch::Setup& s) {
    return !s.options->slurm &&
           BatchCpuLimit::HeldByCoordinator(s.globals->settings.CPUUsage, s.jobs);
}

// The user's choices as the workers get them.
BatchOptions WorkerOptions(const ParallelBatch::Setup& s) {
    BatchOptions o = *s.options;
    // The coordinator's limit covers all the workers together, so each of them is started at full
    // speed.
    o.fullSpeed = HoldsCpuLimit(s);
    return o;
}

// A launcher supplied by the setup goes first, then Slurm, then children of this process.
// RunWorkers checks the result for null before it starts anything.
std::unique_ptr<WorkerLauncher> MakeLauncher(const ParallelBatch::Setup& s, std::string* error) {
    if (s.makeLauncher) {
        return s.makeLauncher(error);
    }
    if (s.options->slurm) {
        return MakeSlurmLauncher(*s.options, s.globals->settings.OutputFolder, error);
    }
    return std::make_unique<LocalLauncher>(s.jobs);
}

// Runs the tasks to their end, the coordinator told of everything; false after a message when
// they cannot start.
bool RunWorkers(const ParallelBatch::Setup& s, Coordinator& coordinator,
                std::vector<WorkerTask> tasks) {
    std::string error;
    std::unique_ptr<WorkerLauncher> launcher = MakeLauncher(s, &error);
    if (!launcher || !launcher->Start(s.program, std::move(tasks), &error)) {
        *s.err << s.programName << ": " << error << "\n" << std::flush;
        return false;
    }
    WorkerEvents events;
    events.line = [&](int index, const std::string& line) { coordinator.OnLine(index, line); };
    events.errorLine = [&](int, const std::string& line) { coordinator.PrintAbove(line + "\n"); };
    events.ended = [&](int index, int code, const std::string& state) {
        coordinator.OnEnded(index, code, state);
    };
    // Gone before the launcher, so that nothing it ran is left stopped.
    BatchCpuLimit limit(HoldsCpuLimit(s) ? s.globals->settings.CPUUsage : 0, *launcher);
    coordinator.Redraw(true);
    // The body runs ahead of the first poll, so a stop asked for while the workers were being
    // started is passed on without waiting.
    do {
        if (StopRequested()) {
            // A stopped worker would not hear that it is to stop.
            limit.Release();
        }
        coordinator.CheckStop(*launcher);
        limit.Step();
        coordinator.Redraw(false);
    } while (launcher->Poll(limit.WaitMs(kPollMs), events));
    limit.Release();
    coordinator.Finish();
    return true;
}

}  // namespace

// Begins with a copy of the user's options and resets those that are the coordinator's business,
// so an option not named here reaches the worker unchanged. A new option that only concerns the
// whole batch has to be reset here as well.
std::vector<std::string> ParallelBatch::WorkerArguments(const BatchOptions& options,
                                                        const std::string& outputFolder,
                                                        const std::string& subtitleFile,
                                                        const std::string& source,
                                                        const BatchPiece& piece) {
    BatchOptions w = options;
    // The sources are read once, by the coordinator; how it prints is its own.
    w.files.clear();
    w.filesFrom.reset();
    w.recursive = false;
    w.nulSeparated = false;
    w.quiet = false;
    w.json = false;
    // These choose how the batch is spread over workers; left set, they would be handed to a
    // worker that has a single source to convert.
    w.jobs = 0;
    w.slurm = false;
    w.partition.reset();
    w.slurmOptions.clear();
    w.worker = true;
    if (!outputFolder.empty()) {
        w.outputFolder = outputFolder;
    }
    if (!subtitleFile.empty()) {
        w.subtitleFile = subtitleFile;
    }
    if (!piece.output.empty()) {
        w.piece = piece.output;
    }
    if (!piece.firstSource.empty()) {
        w.joinFirst = piece.firstSource;
        // A first source 1280 wide and 720 high gives "1280x720".
        w.joinSize = std::to_string(piece.firstWidth) + "x" + std::to_string(piece.firstHeight);
    }
    std::vector<std::string> args = OptionArguments(w);
    // The -- keeps a source named like an option, such as "-a.avi", from being read as one.
    args.insert(args.end(), {"--", source});
    return args;
}

int32_t ParallelBatch::ConvertPieces(ConsoleBatchWindow& window,
                                     const std::vector<BatchPiece>& pieces) {
    SteadyTickClock clock;
    Coordinator coordinator(s_, window, clock, false);
    const BatchOptions options = WorkerOptions(s_);
    std::vector<WorkerTask> tasks;
    for (const BatchPiece& piece : pieces) {
        // Taken before the push, so it equals the place of the row added next, which is how OnLine
        // and OnEnded find it. The window's row, piece.row, may be a different number.
        const int index = static_cast<int>(tasks.size());
        coordinator.Add(piece.row);
        tasks.push_back({index, WorkerArguments(options, s_.globals->settings.OutputFolder,
                                                s_.subtitleFile, piece.source, piece)});
    }
    if (!RunWorkers(s_, coordinator, std::move(tasks))) {
        return EngineBlock::kStatusFailed;
    }
    // Asked before the statuses, since a stop can leave rows unconverted that would otherwise make
    // this a failure.
    if (coordinator.stopped() || StopRequested()) {
        return EngineBlock::kStatusStopped;
    }
    for (const BatchPiece& piece : pieces) {
        // A row still without a status fails the whole as well.
        if (window.rows()[static_cast<std::size_t>(piece.row)].status != "OK") {
            return EngineBlock::kStatusFailed;
        }
    }
    return EngineBlock::kStatusOk;
}

int ParallelBatch::Run(const std::vector<SourceArguments::Source>& sources) {
    AppGlobals& g = *s_.globals;
    std::ostream& err = *s_.err;
    const SystemFileSystems fileSystems;
    SteadyTickClock clock;
    ConsoleBatchWindow window(g, *s_.prompter, *s_.out, fileSystems, s_.style, &clock, &err);
    Coordinator coordinator(s_, window, clock, true);
    const BatchOptions options = WorkerOptions(s_);
    std::vector<WorkerTask> tasks;
    int refused = 0;
    for (const SourceArguments::Source& source : sources) {
        // A source with a problem gets neither row nor task, so the window's rows, the
        // coordinator's rows and the task indexes stay in step: if the second of three is turned
        // down, the third gets 1 in all of them.
        if (!source.problem.empty()) {
            err << s_.programName << ": " << source.path << ": " << source.problem << "\n";
            window.ShowRefused(source.path, source.problem);
            ++refused;
            continue;
        }
        SourceItem item;
        item.path = source.path;
        const int row = window.RowCount();
        window.Append(item);
        coordinator.Add(row);
        tasks.push_back(
            {row, WorkerArguments(options, g.settings.OutputFolder, s_.subtitleFile, source.path)});
    }
    // With nothing to convert no launcher is made, but the summary still tells of the refusals.
    if (tasks.empty()) {
        window.ShowSummary(refused, StopRequested());
        return StopRequested() ? kBatchStopped : kBatchFailed;
    }
    // Comes after every Append, because the window takes the batch's size from the rows checked
    // when it begins.
    window.ShowBusy(true);
    const bool ran = RunWorkers(s_, coordinator, std::move(tasks));
    window.ShowBusy(false);
    if (!ran) {
        return kBatchFailed;
    }
    // The two counts do not overlap: sources turned down above never had a worker, and the
    // coordinator counts those a worker refused.
    refused += coordinator.refused();
    const bool stopped = coordinator.stopped() || StopRequested();
    window.ShowSummary(refused, stopped);
    if (stopped) {
        return kBatchStopped;
    }
    // No single block status covers all the workers, so a success is passed in and the rows
    // decide. One refusal is enough for kBatchFailed, even if everything else was converted.
    return refused == 0 && window.AllSucceeded(EngineBlock::kStatusOk) ? 0 : kBatchFailed;
}
