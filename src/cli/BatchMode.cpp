#include "BatchMode.h"

#include <algorithm>
#include <filesystem>
#include <optional>

#include "BatchChoices.h"
#include "BatchOptions.h"
#include "ConsoleBatchWindow.h"
#include "ConsolePrompter.h"
#include "ConsolePump.h"
#include "app/AppNames.h"
#include "app/IdentityEdition.h"
#include "app/Startup.h"
#include "platform/InstanceTempFolder.h"
#include "platform/PathUtils.h"
#include "platform/Process.h"
#include "platform/RegularFile.h"
#include "platform/SharedMemory.h"
#include "profiles/ProfileDatabase.h"
#include "services/ConverterServices.h"
#include "sources/OutputFolder.h"
#include "sources/SubtitleCharsets.h"
#include "text/TextFormat.h"

namespace {

std::string Absolute(const std::string& path) {
    return std::filesystem::absolute(path).lexically_normal().string();
}

// What every source gets besides its own media facts.
struct SourceOptions {
    std::optional<int> start, end;
    std::string subtitleFile;  // empty: none
    SubtitleFontChoice font;
    int charset = -1;
    int textSize = 4;
};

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
    s.subtitleFile = Absolute(*o.subtitleFile);
    if (!FileExists(s.subtitleFile)) {
        *error = "--subtitle: no file " + s.subtitleFile;
        return kBatchUsage;
    }
    if (const std::string why = RegularFileRefusal(s.subtitleFile); !why.empty()) {
        *error = "--subtitle: " + why;
        return kBatchUsage;
    }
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
        s.textSize = size + kSubtitleTextSizeBase;
    }
    s.font = FindSubtitleFont(s.charset, windowsFolder);
    if (s.font.fontFile.empty()) {
        prompter.Show(kFontLoadFailed, title, Prompter::Buttons::Ok, Prompter::Icon::None);
        return kBatchFailed;
    }
    return 0;
}

// The range and the subtitle every source gets; false after a message when the range does not
// fit the source.
bool ApplySourceOptions(const SourceOptions& s, SourceItem& item, std::ostream& err) {
    if (s.start || s.end) {
        const int64_t duration = item.duration;
        const int64_t start = s.start.value_or(0);
        const int64_t end = std::min<int64_t>(s.end.value_or(duration), duration);
        if (start >= end) {
            err << item.path << ": nothing of it lies between --start and --end (it lasts "
                << FormatDuration(static_cast<double>(duration)) << ")\n";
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

int ListProfiles(const std::string& programFolder, std::ostream& out, std::ostream& err) {
    const AppNames names = ReadAppNames(programFolder + "app.ini");
    const InstanceTempFolder temp(names.appName);
    ProfileTable profiles;
    std::string error;
    if (temp.path().empty()) {
        err << kOutFileError << temp.error() << "\n" << std::flush;
        return kBatchFailed;
    }
    if (!LoadUsableProfiles(programFolder + "dsp_data.dll", temp.path() + "dsp_datas.bin", profiles,
                            &error)) {
        err << error << std::flush;
        return kBatchFailed;
    }
    out << ProfileListText(profiles) << std::flush;
    return 0;
}

class BatchRun {
public:
    BatchRun(const BatchOptions& o, Edition edition, std::string programFolder,
             std::string programName, std::ostream& out, std::ostream& err, Prompter& prompter)
        : o_(o),
          edition_(std::move(edition)),
          programFolder_(std::move(programFolder)),
          programName_(std::move(programName)),
          out_(out),
          err_(err),
          prompter_(prompter) {}

    int Run(AppGlobals& g);

private:
    int Settle(AppGlobals& g, SourceOptions& sources);

    const BatchOptions& o_;
    const Edition edition_;
    std::string programFolder_, programName_;
    std::ostream& out_;
    std::ostream& err_;
    Prompter& prompter_;
};

int BatchRun::Settle(AppGlobals& g, SourceOptions& sources) {
    std::string error;
    int code = 0;
    if (!ApplyBatchChoices(o_, g.profiles, g.settings, g.choices, &error)) {
        code = kBatchUsage;
    } else if (o_.outputFolder) {
        std::string folder = Absolute(*o_.outputFolder);
        while (folder.size() > 1 && folder.back() == '/') {
            folder.pop_back();
        }
        if (CheckFolderPath(folder, true) == 1) {
            error = "--output: " + folder + " is no folder path that can be used";
            code = kBatchUsage;
        }
        g.settings.OutputFolder = folder == "/" ? folder : folder + "/";
    }
    if (code == 0) {
        sources.start = o_.startSeconds;
        sources.end = o_.endSeconds;
        code =
            ReadSubtitleOptions(o_, edition_, programFolder_.substr(0, programFolder_.size() - 1),
                                sources, prompter_, g.appTitle, &error);
    }
    if (!error.empty()) {
        err_ << programName_ << ": " << error << "\n";
    }
    return code;
}

int BatchRun::Run(AppGlobals& g) {
    SourceOptions sources;
    if (const int code = Settle(g, sources); code != 0) {
        return code;
    }
    SharedMemory memory;
    if (!memory.Create(g.blockName, EngineBlock::kSize)) {
        err_ << programName_ << ": " << memory.error() << "\n";
        return kBatchFailed;
    }
    auto* block = static_cast<EngineBlock*>(memory.Data());
    const int32_t notifyWindow = CurrentProcessId();
    MessagePort port;
    if (!port.Bind(g.blockName, notifyWindow)) {
        err_ << "warning: no message port; progress is not shown\n";
    }
    const SystemFileSystems fileSystems;
    ConsoleBatchWindow window(g, prompter_, out_, fileSystems, &err_);
    SteadyTickClock clock;
    ConversionBatch* batch = nullptr;
    ConsolePump pump(port, block, [&](int stage, int progress) {
        if (batch != nullptr) {
            OnEngineProgress(stage, progress, batch->progress(), window, clock);
        }
    });
    ServiceSetup setup;
    setup.programFolder = programFolder_;
    setup.programName = programName_;
    setup.block = block;
    setup.notifyWindow = notifyWindow;
    ServiceAdapters a;
    a.prompter = &prompter_;
    a.pump = &pump;
    a.window = &window;
    a.clock = &clock;
    a.appendSource = [&](const SourceItem& found) {
        SourceItem item = found;
        if (ApplySourceOptions(sources, item, err_)) {
            window.Append(item);
        }
    };
    ConverterServices services(g, edition_, std::move(setup), std::move(a));
    MediaProbe& probe = services.probe();
    for (const std::string& file : o_.files) {
        if (StopRequested()) {
            return kBatchStopped;
        }
        probe.ProbeSource(Absolute(file), g.settings.DecodeEngine);
    }
    // Each refusal was shown as it happened; the batch goes on with the others.
    const int refused = static_cast<int>(o_.files.size()) - window.RowCount();
    if (window.RowCount() == 0) {
        return StopRequested() ? kBatchStopped : kBatchFailed;
    }

    ConversionBatch& conversion = services.batch();
    batch = &conversion;
    conversion.RunBatch();
    batch = nullptr;
    if (StopRequested()) {
        return kBatchStopped;
    }
    return refused == 0 && window.AllSucceeded(block->status) ? 0 : kBatchFailed;
}

}  // namespace

int RunConsoleCommand(const std::vector<std::string>& args, const std::string& programFolder,
                      const std::string& programName, std::ostream& out, std::ostream& err) {
    const BatchParse parsed = ParseBatchOptions(args);
    if (!parsed.ok) {
        err << programName << ": " << parsed.error << "\nTry: " << programName
            << " --batch --help\n";
        return kBatchUsage;
    }
    const BatchOptions& o = parsed.options;
    if (o.mode == BatchOptions::Mode::Help) {
        out << BatchUsageText(programName);
        return 0;
    }
    if (o.mode == BatchOptions::Mode::ListProfiles) {
        return ListProfiles(programFolder, out, err);
    }
    InstallStopRequest();
    ConsolePrompter prompter(err);
    BatchRun run(o, ReadIdentityEdition(), programFolder, programName, out, err, prompter);
    int code = kBatchFailed;  // stays so when start-up ends before the batch (another instance)
    StartupEnvironment env;
    env.programFolder = programFolder;
    env.prompter = &prompter;
    env.runMainWindow = [&](AppGlobals& globals) { code = run.Run(globals); };
    const int startup = RunStartup(env, AppGlobals::Get(), err);
    return startup != 0 ? startup : code;
}
