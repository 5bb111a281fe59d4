#include "SlurmLauncher.h"

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>
#include <thread>

#include "SlurmScript.h"
#include "SlurmStatus.h"
#include "SlurmTask.h"
#include "SlurmTaskFile.h"
#include "platform/FileOperations.h"
#include "platform/FileSystems.h"
#include "platform/HostName.h"
#include "platform/PathUtils.h"
#include "platform/Process.h"

namespace {

using Clock = std::chrono::steady_clock;
using std::chrono::milliseconds;

// Slurm's commands answer a busy controller slowly; a round of questions at this rate keeps it
// light and the progress lively enough.
constexpr milliseconds kQueryInterval{500};
constexpr milliseconds kOutputInterval{100};
// A controller that does not answer a question in this time is asked again next round; a
// submission may take longer on a loaded cluster.
constexpr int kQueryTimeoutMs = 10000;
constexpr int kSubmitTimeoutMs = 60000;
// After an interrupt the workers remove their partial files; then the job is cancelled outright.
constexpr milliseconds kStopGrace{10000};
// A task that outlives a cancel by this long is left to the cluster.
constexpr milliseconds kCancelLimit{60000};
// A task that neither squeue nor scontrol nor sacct knows for this many rounds is lost.
constexpr int kUnknownRounds = 20;

const char* const kSlurmCommands[] = {"sbatch", "squeue", "scontrol", "scancel"};

// File systems that live in one machine's memory.
bool IsMemoryFileSystem(const std::string& type) {
    return type == "tmpfs" || type == "ramfs" || type == "devtmpfs";
}

std::string Joined(const std::vector<std::string>& items) {
    std::string text;
    for (const std::string& i : items) {
        text += (text.empty() ? "" : ", ") + i;
    }
    return text;
}

std::string MissingCommandsText(const std::vector<std::string>& missing) {
    return "Slurm's commands are not found on PATH: " + Joined(missing) +
           " (Debian package slurm-client)";
}

std::string UnsharedFolderText(const std::string& folder, const std::string& type,
                               const std::vector<std::string>& nodes) {
    return "the output folder " + folder + " is on " + type +
           ", which the cluster's other nodes cannot see (" + Joined(nodes) + ")";
}

std::string WithoutTrailingSlash(std::string path) {
    while (path.size() > 1 && path.back() == '/') {
        path.pop_back();
    }
    return path;
}

bool WriteWholeFile(const std::string& path, const std::string& bytes) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << bytes;
    out.close();
    return !out.fail();
}

// The last line of a file of error output, at most a line's worth.
// The last line that says something, each line told to onLine first.
std::string ReadLines(const std::string& path,
                      const std::function<void(const std::string&)>& onLine = {}) {
    std::ifstream in(path, std::ios::binary);
    std::string line, last;
    while (std::getline(in, line)) {
        if (onLine) {
            onLine(line);
        }
        if (!line.empty()) {
            last = line;
        }
    }
    return last.substr(0, 300);
}

// An end that Slurm did not tell, with the launcher's own reason.
SlurmStatus::TaskRecord EndedAs(std::string state) {
    SlurmStatus::TaskRecord r;
    r.state = std::move(state);
    r.exitCode = -1;
    return r;
}

// An end the task wrote itself: as Slurm tells the end of a batch mode that ran to its end.
SlurmStatus::TaskRecord EndedWith(int exitCode) {
    SlurmStatus::TaskRecord r;
    r.state = exitCode == 0 ? "COMPLETED" : "FAILED";
    r.exitCode = exitCode;
    return r;
}

class SlurmLauncher final : public WorkerLauncher {
public:
    SlurmLauncher(const BatchOptions& options, std::string outputFolder)
        : options_(options), outputFolder_(std::move(outputFolder)) {}
    ~SlurmLauncher() override;

    bool Start(const std::string& program, std::vector<WorkerTask> tasks,
               std::string* error) override;
    bool Poll(int timeoutMs, const WorkerEvents& events) override;
    void StopAll(bool atOnce) override;

private:
    struct Task {
        int index = 0;
        std::uint64_t read = 0;  // bytes of its output handed over
        std::string pending;     // an unfinished line
        bool sawOutput = false;
        std::optional<SlurmStatus::TaskRecord> end;  // once it left the queue for good
        int unknownRounds = 0;
        bool waiting = true;  // pending in the queue: nothing to read yet
        bool reported = false;
        int array = 0;  // of arrays_
    };
    // One job array: the tasks from first on, each by its index in the array.
    struct Array {
        std::string job;
        int first = 0;
        int count = 0;
    };

    bool MakeJobFolder(const std::string& program, const std::vector<WorkerTask>& tasks,
                       std::string* error);
    bool Submit(Array& array, std::string* error);
    // "<job>_<index>" of task k.
    std::string TaskId(int k) const;
    void Query();
    std::optional<SlurmStatus::TaskRecord> AskAbout(int k) const;
    bool Tail(int k, const WorkerEvents& events);
    void Report(int k, const WorkerEvents& events);
    void Cancel(const std::vector<std::string>& options);
    bool AllReported() const;
    void Finish();

    BatchOptions options_;
    std::string outputFolder_;
    std::string jobFolder_;      // ends in '/'
    std::vector<Array> arrays_;  // submitted
    std::vector<Task> tasks_;
    Clock::time_point nextQuery_{};
    std::optional<Clock::time_point> interruptedAt_, cancelledAt_;
    bool finished_ = false;
    int arraySize_ = 0;
};

SlurmLauncher::~SlurmLauncher() {
    // Never leave a job behind that nobody follows.
    if (!arrays_.empty() && !AllReported()) {
        Cancel({});
    }
}

bool SlurmLauncher::Start(const std::string& program, std::vector<WorkerTask> tasks,
                          std::string* error) {
    if (program.empty() || program.front() != '/') {
        *error = "the program's path " + program + " is not absolute, so a node could not find it";
        return false;
    }
    if (tasks.empty()) {
        finished_ = true;
        return true;
    }
    // A batch larger than the cluster's arrays goes as several.
    const ProgramResult config = RunProgram({"scontrol", "show", "config"}, kQueryTimeoutMs);
    arraySize_ = config.ok() ? SlurmStatus::ArrayLimit(config.out) : SlurmStatus::ArrayLimit("");
    if (arraySize_ <= 0) {
        *error = "the cluster takes no job arrays (MaxArraySize = 0)";
        return false;
    }
    if (!MakeJobFolder(program, tasks, error)) {
        return false;
    }
    const int count = static_cast<int>(tasks.size());
    for (int first = 0; first < count; first += arraySize_) {
        Array array{.job = {}, .first = first, .count = std::min(arraySize_, count - first)};
        if (!Submit(array, error)) {
            if (!arrays_.empty()) {
                Cancel({});
            }
            arrays_.clear();
            tasks_.clear();
            DeleteFolderTree(jobFolder_);
            return false;
        }
        arrays_.push_back(array);
        for (int k = first; k < first + array.count; ++k) {
            Task& t = tasks_.emplace_back();
            t.index = tasks[static_cast<std::size_t>(k)].index;
            t.array = static_cast<int>(arrays_.size()) - 1;
        }
    }
    return true;
}

std::string SlurmLauncher::TaskId(int k) const {
    const Array& a = arrays_[static_cast<std::size_t>(tasks_[k].array)];
    return a.job + "_" + std::to_string(k - a.first);
}

bool SlurmLauncher::MakeJobFolder(const std::string& program, const std::vector<WorkerTask>& tasks,
                                  std::string* error) {
    const std::string folder =
        MakeUniqueFolder(WithoutTrailingSlash(outputFolder_) + "/.converter-slurm-" +
                         std::to_string(CurrentProcessId()) + "-XXXXXX");
    if (folder.empty()) {
        *error = "cannot make a job folder in " + outputFolder_;
        return false;
    }
    jobFolder_ = folder + "/";
    std::error_code ec;
    const std::string here = std::filesystem::current_path(ec).string();
    // The nodes start elsewhere: every path they are given is absolute.
    if (!ec && jobFolder_.front() != '/') {
        jobFolder_ = here + "/" + jobFolder_;
    }
    std::vector<std::vector<std::string>> argv;
    for (const WorkerTask& t : tasks) {
        argv.push_back({here});
        argv.back().insert(argv.back().end(), t.arguments.begin(), t.arguments.end());
    }
    const std::string taskFile = jobFolder_ + SlurmTask::kTaskFile;
    bool written = !ec && WriteWholeFile(taskFile, SlurmTaskFile::Encode(argv)) &&
                   WriteWholeFile(jobFolder_ + SlurmTask::kMarker, "");
    for (int first = 0; written && first < static_cast<int>(tasks.size()); first += arraySize_) {
        written = WriteWholeFile(SlurmTask::ScriptFile(jobFolder_, first),
                                 SlurmScript::Text(program, taskFile, first));
    }
    if (!written) {
        *error = "cannot write the job's files in " + jobFolder_;
        DeleteFolderTree(jobFolder_);
        return false;
    }
    return true;
}

bool SlurmLauncher::Submit(Array& array, std::string* error) {
    std::vector<std::string> argv = {"sbatch",
                                     "--parsable",
                                     "--array=0-" + std::to_string(array.count - 1),
                                     "--job-name=converter",
                                     "-o",
                                     SlurmTask::SlurmFilePattern(jobFolder_)};
    if (options_.partition) {
        argv.push_back("--partition=" + *options_.partition);
    }
    argv.insert(argv.end(), options_.slurmOptions.begin(), options_.slurmOptions.end());
    argv.push_back(SlurmTask::ScriptFile(jobFolder_, array.first));
    const ProgramResult r = RunProgram(argv, kSubmitTimeoutMs);
    // "<id>" or "<id>;<cluster>".
    const std::string id = r.out.substr(0, r.out.find_first_of(";\r\n"));
    if (!r.ok() || id.empty() || id.find_first_not_of("0123456789") != std::string::npos) {
        if (r.timedOut) {
            *error = "sbatch did not answer in " + std::to_string(kSubmitTimeoutMs / 1000) + " s";
            return false;
        }
        std::string why = !r.error.empty() ? r.error : r.err.empty() ? r.out : r.err;
        why = why.substr(0, 500);
        while (!why.empty() && (why.back() == '\n' || why.back() == '\r')) {
            why.pop_back();
        }
        *error = "sbatch refused the batch: " + why;
        return false;
    }
    array.job = id;
    return true;
}

std::optional<SlurmStatus::TaskRecord> SlurmLauncher::AskAbout(int k) const {
    const std::string task = TaskId(k);
    const ProgramResult shown = RunProgram({"scontrol", "show", "job", task}, kQueryTimeoutMs);
    if (shown.ok()) {
        if (auto record = SlurmStatus::ParseJobRecord(shown.out)) {
            return record;
        }
    }
    // Gone from the controller's memory: only accounting, where there is one, still knows it.
    const ProgramResult accounted = RunProgram(
        {"sacct", "-n", "-P", "-X", "-j", task, "-o", "State,ExitCode,NodeList"}, kQueryTimeoutMs);
    return accounted.ok() ? SlurmStatus::ParseAccounting(accounted.out) : std::nullopt;
}

void SlurmLauncher::Query() {
    std::string jobs;
    for (const Array& a : arrays_) {
        jobs += (jobs.empty() ? "" : ",") + a.job;
    }
    const ProgramResult r =
        RunProgram({"squeue", "-h", "-j", jobs, "-r", "-o", "%i %T"}, kQueryTimeoutMs);
    // squeue refuses a job that left the controller's memory; the others can still tell.
    const bool gone = !r.ok() && r.err.find("Invalid job id") != std::string::npos;
    if (!r.ok() && !gone) {
        return;  // the controller is busy or away; ask again next round
    }
    std::vector<std::map<int, std::string>> queued;
    for (const Array& a : arrays_) {
        queued.push_back(SlurmStatus::ParseQueue(r.out, a.job));
    }
    for (int k = 0; k < static_cast<int>(tasks_.size()); ++k) {
        Task& t = tasks_[k];
        if (t.end) {
            continue;
        }
        const std::map<int, std::string>& inArray = queued[static_cast<std::size_t>(t.array)];
        const auto it = inArray.find(k - arrays_[static_cast<std::size_t>(t.array)].first);
        if (it != inArray.end() && !SlurmStatus::IsFinished(it->second)) {
            t.unknownRounds = 0;
            t.waiting = it->second == "PENDING";
            continue;
        }
        const std::optional<SlurmStatus::TaskRecord> record = AskAbout(k);
        t.waiting = false;
        if (record && SlurmStatus::IsFinished(record->state)) {
            t.end = record;
        } else if (!record && ++t.unknownRounds >= kUnknownRounds) {
            t.end = EndedAs("lost: Slurm no longer knows job " + TaskId(k));
        }
    }
}

bool SlurmLauncher::Tail(int k, const WorkerEvents& events) {
    Task& t = tasks_[k];
    std::ifstream in(SlurmTask::OutputFile(jobFolder_, k), std::ios::binary);
    if (!in.is_open()) {
        return false;
    }
    t.sawOutput = true;
    in.seekg(static_cast<std::streamoff>(t.read));
    std::ostringstream fresh;
    fresh << in.rdbuf();
    const std::string text = fresh.str();
    if (text.empty()) {
        return false;
    }
    t.read += text.size();
    t.pending += text;
    bool any = false;
    HandOverLines(t.pending, [&](std::string_view line) {
        any = true;
        if (events.line) {
            events.line(t.index, std::string(line));
        }
    });
    return any;
}

void SlurmLauncher::Report(int k, const WorkerEvents& events) {
    Task& t = tasks_[k];
    Tail(k, events);
    if (!t.pending.empty() && events.line) {
        events.line(t.index, t.pending);
    }
    t.pending.clear();
    t.reported = true;
    // The worker's warnings come once it has ended: its error file is read whole then.
    std::string why = ReadLines(SlurmTask::ErrorFile(jobFolder_, k), [&](const std::string& line) {
        if (events.errorLine) {
            events.errorLine(t.index, line);
        }
    });
    if (why.empty()) {
        const Array& a = arrays_[static_cast<std::size_t>(t.array)];
        why = ReadLines(SlurmTask::SlurmFile(jobFolder_, a.job, k - a.first));
    }
    const SlurmStatus::WorkerEnd end = SlurmStatus::EndOf(*t.end, t.sawOutput, outputFolder_, why);
    if (events.ended) {
        events.ended(t.index, end.exitCode, end.state);
    }
}

bool SlurmLauncher::AllReported() const {
    return std::all_of(tasks_.begin(), tasks_.end(), [](const Task& t) { return t.reported; });
}

void SlurmLauncher::Finish() {
    finished_ = true;
    DeleteFolderTree(jobFolder_);
}

bool SlurmLauncher::Poll(int timeoutMs, const WorkerEvents& events) {
    if (finished_) {
        return false;
    }
    const Clock::time_point deadline = Clock::now() + milliseconds(std::max(timeoutMs, 0));
    for (;;) {
        const Clock::time_point now = Clock::now();
        if (interruptedAt_ && !cancelledAt_ && now - *interruptedAt_ >= kStopGrace) {
            Cancel({});
        }
        if (now >= nextQuery_) {
            nextQuery_ = now + kQueryInterval;
            Query();
        }
        bool reported = false;
        for (int k = 0; k < static_cast<int>(tasks_.size()); ++k) {
            Task& t = tasks_[k];
            if (t.reported) {
                continue;
            }
            if (t.end) {
                Report(k, events);
                reported = true;
            } else if (cancelledAt_ && now - *cancelledAt_ >= kCancelLimit) {
                // Leave its folder: the task may still write there.
                t.end = EndedAs("still running on the cluster after scancel; its files stay in " +
                                jobFolder_);
                finished_ = true;
                Report(k, events);
                reported = true;
            } else if (!t.waiting) {
                // Thousands of waiting tasks must not cost a file system thousands of opens.
                reported = Tail(k, events) || reported;
                if (const std::optional<int> code = SlurmTask::ReadEnd(jobFolder_, k)) {
                    t.end = EndedWith(*code);
                    Report(k, events);
                    reported = true;
                }
            }
        }
        if (AllReported()) {
            if (!finished_) {
                Finish();
            }
            finished_ = true;
            return reported;
        }
        if (reported || now >= deadline) {
            return true;
        }
        const Clock::time_point wake = std::min({deadline, nextQuery_, now + kOutputInterval});
        std::this_thread::sleep_until(wake);
    }
}

void SlurmLauncher::Cancel(const std::vector<std::string>& options) {
    std::vector<std::string> argv = {"scancel"};
    argv.insert(argv.end(), options.begin(), options.end());
    for (const Array& a : arrays_) {
        argv.push_back(a.job);
    }
    RunProgram(argv, kQueryTimeoutMs);
    if (options.empty() && !cancelledAt_) {
        cancelledAt_ = Clock::now();
    }
}

void SlurmLauncher::StopAll(bool atOnce) {
    if (arrays_.empty() || finished_) {
        return;
    }
    if (atOnce) {
        Cancel({});
        return;
    }
    if (interruptedAt_) {
        // A second Ctrl+C, which each worker takes as its own second one.
        Cancel({"--signal=INT", "--full"});
        return;
    }
    interruptedAt_ = Clock::now();
    // A task that has not started has nothing to clean up; a running one gets the Ctrl+C its
    // worker ends cleanly on.
    Cancel({"--state=PENDING"});
    Cancel({"--signal=INT", "--full"});
}

}  // namespace

std::unique_ptr<WorkerLauncher> MakeSlurmLauncher(const BatchOptions& options,
                                                  const std::string& outputFolder,
                                                  std::string* error) {
    std::vector<std::string> missing;
    for (const char* command : kSlurmCommands) {
        if (FindProgramInPath(command).empty()) {
            missing.push_back(command);
        }
    }
    if (!missing.empty()) {
        *error = MissingCommandsText(missing);
        return nullptr;
    }
    const std::optional<MountEntry> mount = MountHolding(outputFolder);
    if (mount && IsMemoryFileSystem(mount->type)) {
        const ProgramResult r = RunProgram({"sinfo", "-h", "-o", "%n"}, kQueryTimeoutMs);
        std::vector<std::string> others;
        std::istringstream names(r.out);
        for (std::string node; names >> node;) {
            if (node != ShortHostName() && node != "localhost" &&
                std::find(others.begin(), others.end(), node) == others.end()) {
                others.push_back(node);
            }
        }
        if (!r.ok() || !others.empty()) {
            *error = UnsharedFolderText(outputFolder, mount->type,
                                        r.ok() ? others : std::vector<std::string>{"sinfo failed"});
            return nullptr;
        }
    }
    return std::make_unique<SlurmLauncher>(options, outputFolder);
}
