/*
 * Carries a console command from its arguments to an exit code. RunConsoleCommand gives a cluster
 * task to SlurmTask and passes other arguments through ParseCommandLine to RunParsed, which
 * answers the text modes itself and starts a batch through RunStartup. BatchRun then settles the
 * options into the globals, gathers the sources and picks a job count; it either hands the list to
 * ParallelBatch or probes and converts here through ConverterServices. Settling comes first, since
 * the job count and the probing read the settings it writes. Range and subtitle choices travel in
 * a SourceOptions that is laid over each source the probe reports.
 */
#include "BatchMode.h"

#include <algorithm>
#include <cstdlib>
#include <exception>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <optional>
#include <system_error>

#include "BatchChoices.h"
#include "BatchOptions.h"
#include "ConsoleBatchWindow.h"
#include "ConsolePrompter.h"
#include "ConsolePump.h"
#include "JobCount.h"
#include "JsonReport.h"
#include "ParallelBatch.h"
#include "SlurmTask.h"
#include "SourceArguments.h"
#include "WorkerProtocol.h"
#include "app/AppNames.h"
#include "app/IdentityEdition.h"
#include "app/Startup.h"
#include "platform/InstanceTempFolder.h"
#include "platform/PathUtils.h"
#include "platform/Process.h"
#include "platform/RegularFile.h"
#include "platform/SharedMemory.h"
#include "platform/Terminal.h"
#include "platform/UsableCores.h"
#include "profiles/ProfileDatabase.h"
#include "profiles/SelectedProfile.h"
#include "services/ConverterServices.h"
#include "sources/OutputFolder.h"
#include "sources/SubtitleCharsets.h"
#include "text/TextFormat.h"

namespace {

// Zero keeps this apart from real job counts: in BatchRun::Run the test for "not 1" takes it along
// with parallel runs, while the test for "more than 1" leaves it out.
constexpr int kOnTheCluster = 0;
constexpr const char* kPiecesOnThisMachineNote =
    "disc images and joins are not sent to Slurm; this one converts here one file at a time";

// Empty, with the reason in *error, when the path cannot be made absolute (no current folder).
std::string Absolute(const std::string& path, std::string* error) {
    // The path is normalised as text, without following links: "/a/./b/../c" gives "/a/c". A
    // closing slash survives, so a caller that minds it has to strip it, as Settle does.
    std::error_code ec;
    const std::filesystem::path absolute = std::filesystem::absolute(path, ec);
    if (ec || path.empty()) {
        *error = path + ": " + (path.empty() ? std::string("an empty path") : ec.message());
        return {};
    }
    return absolute.lexically_normal().string();
}

// What every source gets besides its own media facts.
struct SourceOptions {
    // Seconds from --start and --end; when just one is set, the other means the source's beginning
    // or its full length.
    std::optional<int> start, end;
    std::string subtitleFile;  // empty: none
    SubtitleFontChoice font;
    // Stays -1 without a subtitle file, as ReadSubtitleOptions returns before it chooses one.
    int charset = -1;
    int textSize = 4;
};

// Position of the wanted text in a list, compared without case, or -1. The first match wins, and
// the entries need only convert to std::string.
template <typename Entries>
int EntryIndex(const Entries& entries, const std::string& wanted) {
    for (std::size_t i = 0; i < entries.size(); ++i) {
        if (SameTextNoCase(std::string(entries[i]), wanted)) {
            return static_cast<int>(i);
        }
    }
    return -1;
}

// 0 when the subtitle options can be used (or there are none); else the exit code, with the
// reason in *error for bad usage.
int ReadSubtitleOptions(const BatchOptions& o, const Edition& edition,
                        const std::string& windowsFolder, SourceOptions& s, Prompter& prompter,
                        const std::string& title, std::string* error) {
    // A charset or size without a file would have no effect, so it is refused as bad usage rather
    // than dropped in silence.
    if (!o.subtitleFile) {
        if (o.subtitleCharset || o.subtitleSize) {
            *error = "--subtitle-charset and --subtitle-size need --subtitle";
            return kBatchUsage;
        }
        return 0;
    }
    if (!edition.subtitles) {
        *error = "this edition burns in no subtitles (--subtitle)";
        return kBatchUsage;
    }
    s.subtitleFile = Absolute(*o.subtitleFile, error);
    if (s.subtitleFile.empty()) {
        *error = "--subtitle: " + *error;
        return kBatchUsage;
    }
    // status reports a missing file through ec as well, which gives the message its reason.
    std::error_code ec;
    (void)std::filesystem::status(s.subtitleFile, ec);
    if (ec) {
        *error = "--subtitle: no file " + s.subtitleFile + " (" + ec.message() + ")";
        return kBatchUsage;
    }
    // This test stands before the open below, because opening a named pipe for reading waits until
    // something writes to it.
    if (const std::string why = RegularFileRefusal(s.subtitleFile); !why.empty()) {
        *error = "--subtitle: " + why;
        return kBatchUsage;
    }
    if (!std::ifstream(s.subtitleFile)) {
        *error = "--subtitle: " + s.subtitleFile + " cannot be read";
        return kBatchUsage;
    }
    // The proposal holds only when --subtitle-charset is absent; a given entry replaces it, and an
    // unknown one ends the run with the whole list in the message.
    s.charset = ProposeSubtitleCharset();
    if (o.subtitleCharset) {
        std::vector<std::string_view> entries;
        for (const SubtitleCharset& c : SubtitleCharsetTable) {
            entries.push_back(c.entry);
        }
        s.charset = EntryIndex(entries, *o.subtitleCharset);
        if (s.charset < 0) {
            *error = "--subtitle-charset \"" + *o.subtitleCharset + "\" is not in the list:";
            for (std::string_view e : entries) {
                *error += " \"" + std::string(e) + "\"";
            }
            return kBatchUsage;
        }
    }
    if (o.subtitleSize) {
        const int size = EntryIndex(kSubtitleTextSizes, *o.subtitleSize);
        if (size < 0) {
            *error = "--subtitle-size is Small, Normal or Big";
            return kBatchUsage;
        }
        // The stored value is the list position plus the base: the first entry is stored as the
        // base itself, the third as the base plus 2.
        s.textSize = size + kSubtitleTextSizeBase;
    }
    // The font depends on the charset, so it is looked up after the charset is final.
    s.font = FindSubtitleFont(s.charset, windowsFolder);
    if (s.font.fontFile.empty()) {
        // The arguments were good and the machine lacks a font, hence the failure code instead of
        // the usage code. The text in *error is printed by Settle, after this message.
        prompter.Show(kFontLoadFailed, title, Prompter::Buttons::Ok, Prompter::Icon::None);
        *error = MissingFontText(s.charset, windowsFolder);
        return kBatchFailed;
    }
    return 0;
}

// The range and the subtitle every source gets; false after a message when the range does not
// fit the source.
bool ApplySourceOptions(const SourceOptions& s, SourceItem& item, std::ostream& err,
                        std::string* reason) {
    // With neither option the item keeps the times the probe gave it.
    if (s.start || s.end) {
        const int64_t duration = item.duration;
        const int64_t start = s.start.value_or(0);
        // The end is cut to the source's length. For a source of 100 seconds, --start 90 --end 120
        // gives 90 to 100, and --end 30 alone gives 0 to 30; --start 100 leaves nothing and is
        // refused.
        const int64_t end = std::min<int64_t>(s.end.value_or(duration), duration);
        if (start >= end) {
            *reason = "nothing of it lies between --start and --end (it lasts " +
                      FormatDuration(static_cast<double>(duration)) + ")";
            // The reason goes two ways: printed here with the path, and kept in *reason for the
            // row that BatchRun::Run shows as refused.
            err << item.path << ": " << *reason << "\n";
            return false;
        }
        item.startTime = static_cast<int32_t>(start);
        item.endTime = static_cast<int32_t>(end);
    }
    if (!s.subtitleFile.empty()) {
        item.subtitleFile = s.subtitleFile;
        item.subtitleCodePage = s.font.codePage;
        item.subtitleFont = s.font.fontFile;
        item.subtitleCharset = s.charset;
        item.subtitleTextSize = s.textSize;
    }
    return true;
}

// Works without RunStartup, so it reads the program's names and the profile database itself. The
// temporary folder object has to live until the profiles are loaded, as the loader is given a file
// path inside it.
int ListProfiles(const std::string& programFolder, bool json, std::ostream& out,
                 std::ostream& err) {
    const AppNames names = ReadAppNames(AppIniPath(programFolder));
    const InstanceTempFolder temp(names.appName);
    ProfileTable profiles;
    std::string error;
    // An empty path means the folder could not be made; going on would turn the working file's
    // path into a bare name in the current folder.
    if (temp.path().empty()) {
        err << kOutFileError << temp.error() << "\n" << std::flush;
        return kBatchFailed;
    }
    if (!LoadUsableProfiles(programFolder + "dsp_data.dll", temp.path() + "dsp_datas.bin", profiles,
                            &error)) {
        err << error << std::flush;
        return kBatchFailed;
    }
    out << (json ? JsonReport::Profiles(profiles) : ProfileListText(profiles)) << std::flush;
    return 0;
}

// One batch from settled options to exit code. It keeps references to the options, the streams and
// the prompter, so these must outlive it; RunParsed holds them on its stack while RunStartup calls
// Run.
class BatchRun {
public:
    BatchRun(const BatchOptions& o, Edition edition, std::string programFolder,
             std::string programName, std::ostream& out, std::ostream& err,
             ConsolePrompter& prompter, ConsoleStyle style)
        : o_(o),
          edition_(std::move(edition)),
          programFolder_(std::move(programFolder)),
          programName_(std::move(programName)),
          out_(out),
          err_(err),
          prompter_(prompter),
          style_(style) {}

    // Returns the process's exit code: 0, kBatchFailed, kBatchUsage or kBatchStopped, or what
    // ParallelBatch returns when that takes the whole list.
    int Run(AppGlobals& g);

private:
    // Writes the options into g and fills sources. Returns 0, or the exit code after the reason
    // was printed.
    int Settle(AppGlobals& g, SourceOptions& sources);
    // The sources as given, folders and lists read; false after a message when a list cannot
    // be read.
    bool GatherSources(std::vector<SourceArguments::Source>& sources);
    // How many files convert at once: 1 keeps the batch in this process, kOnTheCluster sends
    // every one to Slurm.
    int Jobs(const AppGlobals& g, int sources);

    const BatchOptions& o_;
    const Edition edition_;
    std::string programFolder_, programName_;
    std::ostream& out_;
    std::ostream& err_;
    ConsolePrompter& prompter_;
    ConsoleStyle style_;
};

bool BatchRun::GatherSources(std::vector<SourceArguments::Source>& sources) {
    // The extensions come from the edition's own file filter, so a folder adds the kinds of file
    // that this edition names there.
    SourceArguments arguments(SourceArguments::ExtensionsOfFilter(edition_.filter), o_.recursive);
    for (const std::string& file : o_.files) {
        arguments.Add(file);
    }
    if (o_.filesFrom) {
        std::vector<std::string> listed;
        // A single "-" means standard input; a list file of that name can still be given as "./-".
        if (*o_.filesFrom == "-") {
            listed = SourceArguments::ReadPathList(std::cin, o_.nulSeparated);
        } else {
            std::error_code ec;
            // A folder can be opened as a stream on Linux and fails only when read, which would
            // look like an empty list; hence the test before the open.
            if (std::filesystem::is_directory(*o_.filesFrom, ec)) {
                err_ << programName_ << ": --files-from: " << *o_.filesFrom
                     << " is a folder, not a list of paths\n";
                return false;
            }
            std::ifstream in(*o_.filesFrom, std::ios::binary);
            if (!in) {
                const std::string reason =
                    std::filesystem::exists(*o_.filesFrom, ec) ? "cannot be read" : "no such file";
                err_ << programName_ << ": --files-from: " << *o_.filesFrom << ": " << reason
                     << "\n";
                return false;
            }
            listed = SourceArguments::ReadPathList(in, o_.nulSeparated);
        }
        // Paths from the list follow those of the command line, and both go through the same Add,
        // so folders in the list are treated like folders given directly.
        for (const std::string& file : listed) {
            arguments.Add(file);
        }
    }
    sources = arguments.sources();
    return true;
}

int BatchRun::Settle(AppGlobals& g, SourceOptions& sources) {
    std::string error;
    int code = 0;
    // With --full-speed the coordinator pauses and resumes this worker from outside, so the engine
    // must not hold itself back as well.
    if (o_.fullSpeed) {
        g.settings.CPUUsage = 0;
    }
    if (!ApplyBatchChoices(o_, g.profiles, g.settings, g.choices, &error)) {
        code = kBatchUsage;
    } else if (o_.outputFolder) {
        std::string folder = Absolute(*o_.outputFolder, &error);
        // Closing slashes are taken off for the check and one is put back when the folder is
        // stored: "/out/" is checked as "/out" and stored as "/out/". The size test keeps the root
        // "/" from becoming empty.
        while (folder.size() > 1 && folder.back() == '/') {
            folder.pop_back();
        }
        if (folder.empty()) {
            error = "--output: " + error;
            code = kBatchUsage;
        } else if (CheckFolderPath(folder, true) == 1) {
            error = "--output: " + folder + " is no folder path that can be used";
            code = kBatchUsage;
        }
        g.settings.OutputFolder = folder == "/" ? folder : folder + "/";
    }
    if (code == 0) {
        sources.start = o_.startSeconds;
        sources.end = o_.endSeconds;
        // programFolder_ ends in a slash, as file names are appended to it directly; the callee
        // gets the folder without it.
        code =
            ReadSubtitleOptions(o_, edition_, programFolder_.substr(0, programFolder_.size() - 1),
                                sources, prompter_, g.appTitle, &error);
    }
    // The branches above only set the text and the code, so a failure is printed once, here, with
    // the program's name.
    if (!error.empty()) {
        err_ << programName_ << ": " << error << "\n";
    }
    return code;
}

int BatchRun::Jobs(const AppGlobals& g, int sources) {
    // A worker converts its one source itself; without this test it could start workers of its
    // own.
    if (o_.worker || (o_.jobs == 1 && !o_.slurm)) {
        return 1;
    }
    const ProfileRecord* p = g.profiles.at(g.settings.OutputFormat);
    if (p == nullptr) {
        return 1;  // the batch says what is wrong
    }
    // The pieces of a disc or a join wait in a temp folder that need not be on a folder the
    // cluster shares.
    if (o_.slurm && (edition_.joiner || IsDiscImageProfile(p->profile_shortname))) {
        err_ << programName_ << ": " << kPiecesOnThisMachineNote << "\n";
        return 1;
    }
    if (o_.slurm) {
        return kOnTheCluster;
    }
    if (o_.jobs > 1) {
        // More workers than sources would have nothing to do: --jobs 8 with 3 sources gives 3. Run
        // has refused an empty list before, so the result is at least 1.
        return std::min(o_.jobs, sources);
    }
    // Reached when the count is auto. The picture size is passed on only if the profile fixes it;
    // a size taken from the source is not known before probing and goes in as 0 by 0.
    const std::optional<SelectedProfile> selected =
        SelectedProfile::Find(g.profiles, g.choices, g.settings);
    const bool known = selected && !selected->sizeFromSource;
    return JobCount::Auto(UsableCores(), known ? selected->width : 0, known ? selected->height : 0,
                          p->flag_onlyaudio != 0, sources);
}

int BatchRun::Run(AppGlobals& g) {
    SourceOptions sources;
    if (const int code = Settle(g, sources); code != 0) {
        return code;
    }
    std::vector<SourceArguments::Source> given;
    if (!GatherSources(given)) {
        return kBatchUsage;
    }
    // The parser has made sure that a file or --files-from was given, so this catches a list that
    // turned out empty.
    if (given.empty()) {
        err_ << programName_ << ": no source files given (--files-from read none)\n";
        return kBatchUsage;
    }
    const int jobs = Jobs(g, static_cast<int>(given.size()));
    ParallelBatch::Setup parallelSetup;
    // The setup carries plain pointers to the options, globals, prompter and streams, which stay
    // alive for the whole of Run.
    parallelSetup.options = &o_;
    parallelSetup.globals = &g;
    parallelSetup.prompter = &prompter_;
    parallelSetup.program = GetProgramPath();
    parallelSetup.programName = programName_;
    parallelSetup.out = &out_;
    parallelSetup.err = &err_;
    parallelSetup.style = style_;
    parallelSetup.jobs = jobs;
    parallelSetup.subtitleFile = sources.subtitleFile;
    ParallelBatch parallel(std::move(parallelSetup));
    const ProfileRecord* profile = g.profiles.at(g.settings.OutputFormat);
    // A disc image's or a join's pieces convert at once, then the image is authored, or the
    // pieces joined, here.
    const bool pieces = jobs > 1 && profile != nullptr &&
                        (edition_.joiner || IsDiscImageProfile(profile->profile_shortname));
    // The whole list leaves here for parallel workers or the cluster. A disc image or join stays
    // even with several jobs, because its last step runs in this process; the block, port and
    // services below are needed only for that and for a single job.
    if (jobs != 1 && !pieces) {
        return parallel.Run(given);
    }
    // A block and a port of this run's own, so that the window (or another batch) can run
    // beside it. MakeBlockName writes upper-case digits after '%', so no name meets this one.
    g.blockName += "%batch" + std::to_string(CurrentProcessId());
    SharedMemory memory;
    if (!memory.Create(g.blockName, EngineBlock::kSize)) {
        err_ << programName_ << ": " << memory.error() << "\n";
        return kBatchFailed;
    }
    auto* block = static_cast<EngineBlock*>(memory.Data());
    // There is no window to notify, so the process number takes its place; the port is bound with
    // the same number that the services are given.
    const int32_t notifyWindow = CurrentProcessId();
    MessagePort port;
    if (!port.Bind(g.blockName, notifyWindow)) {
        // Conversion does not depend on the port, so a failed bind costs only the progress
        // display.
        err_ << "warning: no message port; progress is not shown\n";
    }
    const SystemFileSystems fileSystems;
    SteadyTickClock clock;
    ConsoleBatchWindow window(g, prompter_, out_, fileSystems, style_, &clock, &err_);
    // The pump must exist before the services that use it, and the batch comes out of the
    // services. This pointer closes the circle: it stays null while sources are probed, and
    // progress messages are dropped until it is set.
    ConversionBatch* batch = nullptr;
    ConsolePump pump(port, block, [&](int stage, int progress) {
        if (batch != nullptr) {
            OnEngineProgress(stage, progress, batch->progress(), window, clock);
        }
    });
    if (o_.fullSpeed) {
        // The coordinator's pause spares the worker itself but stops its tools, so a worker told
        // to stop during a pause has to resume them before they can end.
        pump.ResumeSessionOnStop();
    }
    ServiceSetup setup;
    setup.programFolder = programFolder_;
    setup.programName = programName_;
    setup.block = block;
    setup.notifyWindow = notifyWindow;
    setup.piece.output = o_.piece.value_or("");
    setup.piece.firstSource = o_.joinFirst.value_or("");
    if (o_.joinSize) {
        // "640x480" gives 640 and 480; "640" alone gives 640 and a height of 0.
        const std::size_t x = o_.joinSize->find('x');
        setup.piece.firstWidth = std::atoi(o_.joinSize->substr(0, x).c_str());
        setup.piece.firstHeight =
            x == std::string::npos ? 0 : std::atoi(o_.joinSize->substr(x + 1).c_str());
    }
    ServiceAdapters a;
    a.prompter = &prompter_;
    a.pump = &pump;
    a.window = &window;
    a.clock = &clock;
    if (pieces) {
        // Set only for pieces converted in parallel. The callback borrows parallel and window,
        // both of which outlive the services.
        a.convertPieces = [&](const std::vector<BatchPiece>& list) {
            return parallel.ConvertPieces(window, list);
        };
    }
    std::string notAdded;  // why the source just probed was not added, when it was not
    // Called by the probe for a source it accepts. The range and subtitle go onto a copy, and a
    // source whose range does not fit gets no row, which the loop below notices by the row count.
    a.appendSource = [&](const SourceItem& found) {
        SourceItem item = found;
        if (ApplySourceOptions(sources, item, err_, &notAdded)) {
            window.Append(item);
        }
    };
    ConverterServices services(g, edition_, std::move(setup), std::move(a));
    // The coordinator pauses and resumes the worker's session as a whole, the engine in it.
    services.runner().SetStaysInSession(o_.fullSpeed);
    MediaProbe& probe = services.probe();
    int refused = 0;
    const int count = static_cast<int>(given.size());
    for (int i = 0; i < count; ++i) {
        // Probing a long list takes time, so a stop request is honoured between sources too; no
        // summary is printed then.
        if (StopRequested()) {
            return kBatchStopped;
        }
        const SourceArguments::Source& source = given[static_cast<std::size_t>(i)];
        window.ShowChecking(i + 1, count);
        // The source could not be used when the list was gathered, so there is nothing to probe.
        if (!source.problem.empty()) {
            err_ << programName_ << ": " << source.path << ": " << source.problem << "\n";
            window.ShowRefused(source.path, source.problem);
            ++refused;
            continue;
        }
        const int rows = window.RowCount();
        // Both places a reason can come from are emptied first, so that a refusal is not explained
        // with an earlier source's message.
        notAdded.clear();
        prompter_.ForgetLastMessage();
        probe.ProbeSource(source.path, g.settings.DecodeEngine);
        if (window.RowCount() == rows) {
            // The probe (or the range check) said why.
            window.ShowRefused(source.path, notAdded.empty() ? prompter_.lastMessage() : notAdded);
            ++refused;
        }
    }
    // Each refusal was shown as it happened; the batch goes on with the others.
    if (window.RowCount() == 0) {
        window.ShowSummary(refused, StopRequested());
        return StopRequested() ? kBatchStopped : kBatchFailed;
    }

    ConversionBatch& conversion = services.batch();
    // From here the pump's progress reaches this batch; the pointer is cleared again as soon as
    // RunBatch returns.
    batch = &conversion;
    conversion.RunBatch();
    batch = nullptr;
    window.ShowSummary(refused, StopRequested());
    // A stop outranks the results: even if the finished files succeeded, the exit code is 130.
    if (StopRequested()) {
        return kBatchStopped;
    }
    // One refused source is enough for exit code 1, even when the others converted well.
    return refused == 0 && window.AllSucceeded(block->status) ? 0 : kBatchFailed;
}

// The first match decides: worker, then JSON, then quiet. The live terminal display needs out to
// be std::cout itself and a terminal; a redirected output keeps the default kind.
ConsoleStyle StyleFor(const BatchOptions& o, const std::ostream& out) {
    ConsoleStyle style;
    if (o.worker) {
        style.kind = ConsoleStyle::Kind::Worker;
    } else if (o.json) {
        style.kind = ConsoleStyle::Kind::Json;
    } else if (o.quiet) {
        style.kind = ConsoleStyle::Kind::Quiet;
    } else if (&out == &std::cout && IsTerminal(StandardStream::Output)) {
        style.kind = ConsoleStyle::Kind::Terminal;
        style.columns = static_cast<std::size_t>(TerminalColumns(StandardStream::Output));
    }
    return style;
}

// The text modes return before any start-up. Only Mode::Batch passes the switch, and Mode::Window
// is bad usage here, as this path opens no window.
int RunParsed(const BatchParse& parsed, const std::string& programFolder,
              const std::string& programName, std::ostream& out, std::ostream& err) {
    if (!parsed.ok) {
        err << programName << ": " << parsed.error << "\n" << UsageHint(programName);
        return kBatchUsage;
    }
    const BatchOptions& o = parsed.options;
    switch (o.mode) {
        case BatchOptions::Mode::Help:
            out << BatchUsageText(programName);
            return 0;
        case BatchOptions::Mode::ProgramHelp:
            out << ProgramUsageText(programName);
            return 0;
        case BatchOptions::Mode::Version:
            out << VersionText(programName);
            return 0;
        case BatchOptions::Mode::ListProfiles:
            return ListProfiles(programFolder, o.json, out, err);
        case BatchOptions::Mode::Window:
            err << programName << ": --batch is missing\n" << UsageHint(programName);
            return kBatchUsage;
        case BatchOptions::Mode::Batch:
            break;
    }
    // Must precede start-up, so that a Ctrl+C during it is already taken as a request that
    // StopRequested reports.
    InstallStopRequest();
    // A worker's messages reach the user through its coordinator, which tells the batch's end
    // once for all its workers.
    ConsolePrompter prompter = o.worker ? ConsolePrompter([&out](const std::string& text) {
        WorkerMessage m;
        m.kind = WorkerMessage::Kind::Message;
        m.text = text;
        out << m.Encode() << std::flush;
    })
                                        : ConsolePrompter(err);
    BatchRun run(o, ReadIdentityEdition(), programFolder, programName, out, err, prompter,
                 StyleFor(o, out));
    int code = kBatchFailed;  // stays so when start-up ends before the batch
    StartupEnvironment env;
    env.programFolder = programFolder;
    env.prompter = &prompter;
    // A batch may run beside an open window or another batch; BatchRun::Run gives each its own
    // block name.
    env.singleInstance = false;
    env.runMainWindow = [&](AppGlobals& globals) { code = run.Run(globals); };
    const int startup = RunStartup(env, AppGlobals::Get(), err);
    // A start-up failure wins. Otherwise the code is the one Run left, or kBatchFailed if start-up
    // returned 0 without calling it.
    return startup != 0 ? startup : code;
}

}  // namespace

int RunConsoleCommand(const std::vector<std::string>& args, const std::string& programFolder,
                      const std::string& programName, std::ostream& out, std::ostream& err) {
    try {
        // Tested before parsing, because a task's command is not in the option table and would be
        // refused as unknown.
        if (SlurmTask::IsTaskCommand(args)) {
            return SlurmTask::Run(args, programFolder, programName, out, err);
        }
        return RunParsed(ParseCommandLine(args), programFolder, programName, out, err);
    } catch (const std::exception& e) {
        // A file system or stream failure nobody foresaw ends the run with its message.
        err << programName << ": " << e.what() << "\n" << std::flush;
        return kBatchFailed;
    }
}
