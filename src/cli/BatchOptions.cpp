/*
 * Turns an argument list into BatchOptions and back, and prints the help, from one table,
 * kOptions. ParseCommandLine feeds the arguments to getopt_long through GnuOptionReader, finds the
 * table row for each code and stores the value where the row points. It then settles the mode and
 * refuses combinations that do not belong together. OptionArguments walks the same table to write
 * the options out again, and AddOptionLines to print them. A new option therefore needs a row
 * first, and a flag also needs a case in the parser and a term in OptionArguments if it is to be
 * passed on.
 */
#include "BatchOptions.h"

#include <getopt.h>

#include <algorithm>
#include <array>
#include <charconv>

#ifndef CONVERTER_VERSION
// Used when the build defines no version; VersionText prints it as it stands.
#define CONVERTER_VERSION "unknown"
#endif

namespace {

using Text = std::optional<std::string> BatchOptions::*;

// Names an option that takes no value. None marks the rows that do take one, and both
// GnuOptionReader and ParseCommandLine decide by it.
enum class Flag {
    None,
    Batch,
    ListProfiles,
    Help,
    Version,
    Letterbox,
    NoLetterbox,
    Quiet,
    Json,
    Recursive,
    NulSeparated,
    CloseWhenShown,
    Slurm,
    Worker,
    FullSpeed,
};

// Where an option may be given: with --batch, with --batch or --list-profiles, or anywhere.
enum class Scope { Batch, Console, Any, Window };

// One row of the table. A row with Flag::None must have one of text, time and read: the parser
// tries read, then text, and otherwise writes through time, so a row without any of them would
// write through a null member pointer.
struct Option {
    const char* name;
    char shortName;                          // 0: none
    Flag flag;                               // Flag::None: the option takes a value
    Text text;                               // a text value
    std::optional<int> BatchOptions::*time;  // a time value
    const char* value;                       // how the help names the value
    // Null keeps the option out of both help texts; it is parsed all the same.
    const char* help;
    Scope scope;
    // Lets an empty value through. Otherwise the parser refuses it before read or text comes into
    // play.
    bool emptyAllowed;
    // A value read by a function of its own; it returns the error, empty when the value is good.
    std::string (*read)(BatchOptions&, const std::string&) = nullptr;
};

// This and the next three functions fill an Option by member position, so a member put anywhere
// but at the end of the struct changes what their lists mean.
constexpr Option TextOption(const char* name, char shortName, Text field, const char* value,
                            const char* help, bool emptyAllowed = false) {
    return {name, shortName, Flag::None, field, nullptr, value, help, Scope::Batch, emptyAllowed};
}
constexpr Option TimeOption(const char* name, std::optional<int> BatchOptions::*field,
                            const char* help) {
    return {name, 0, Flag::None, nullptr, field, "TIME", help, Scope::Batch, false};
}
constexpr Option FlagOption(const char* name, char shortName, Flag flag, const char* help,
                            Scope scope) {
    return {name, shortName, flag, nullptr, nullptr, nullptr, help, scope, false};
}

// Both member pointers stay null, which leaves storing the value to the function. OptionArguments
// cannot see such a value through the table and has to write it by hand.
constexpr Option ReadOption(const char* name,
                            std::string (*read)(BatchOptions&, const std::string&),
                            const char* value, const char* help) {
    return {name, 0, Flag::None, nullptr, nullptr, value, help, Scope::Batch, false, read};
}

// Zero in jobs stands for auto, which is why a typed 0 is refused: automatic choice has to be
// asked for by name.
std::string ReadJobs(BatchOptions& o, const std::string& value) {
    if (value == "auto") {
        o.jobs = 0;
        return {};
    }
    int n = 0;
    const auto [end, ec] = std::from_chars(value.data(), value.data() + value.size(), n);
    // The whole text must be one number: "4x" stops before the end, "99999999999" overflows and
    // sets ec, and "-2" is below 1.
    if (ec != std::errc() || end != value.data() + value.size() || n < 1) {
        return "--jobs needs a number of at least 1 or \"auto\", not \"" + value + "\"";
    }
    o.jobs = n;
    return {};
}

std::string ReadPartition(BatchOptions& o, const std::string& value) {
    o.partition = value;
    return {};
}

// Each use adds one entry, in the order given, while a repeated text option keeps only its last
// value.
std::string ReadSlurmOption(BatchOptions& o, const std::string& value) {
    o.slurmOptions.push_back(value);
    return {};
}

// The row order is also the order of the help lines and of OptionArguments' output, and CodeOf
// numbers options by their row. The array size is written out: a new row needs a higher count, and
// a count above the rows would leave entries with a null name. Names and short names have to be
// unique.
constexpr std::array<Option, 40> kOptions{{
    FlagOption("batch", 0, Flag::Batch, "convert the source files without the window", Scope::Any),
    TextOption("profile", 0, &BatchOptions::profile, "NAME",
               "output profile: its short name or full name (--list-profiles)"),
    TextOption("output", 'o', &BatchOptions::outputFolder, "DIR", "output folder"),
    TextOption("video-quality", 0, &BatchOptions::videoQuality, "ENTRY",
               "Video Quality list entry"),
    TextOption("audio-quality", 0, &BatchOptions::audioQuality, "ENTRY",
               "Audio Quality list entry"),
    TextOption("frame-rate", 0, &BatchOptions::frameRate, "ENTRY", "Frame Rate list entry"),
    TextOption("tv-type", 0, &BatchOptions::tvType, "ENTRY", "TV Type list entry (disc profiles)"),
    TextOption("size", 0, &BatchOptions::size, "ENTRY|WxH",
               "Width/Height list entry, or WxH for the profile's Custom entry"),
    TextOption("aspect", 0, &BatchOptions::aspect, "ENTRY", "Aspect Ratio list entry"),
    FlagOption("letterbox", 0, Flag::Letterbox, "add letter box to keep aspect ratio",
               Scope::Batch),
    FlagOption("no-letterbox", 0, Flag::NoLetterbox, "... or not", Scope::Batch),
    // An empty label is the window's own refusal, with its message.
    TextOption("disc-label", 0, &BatchOptions::discLabel, "TEXT",
               "disc label (disc image profiles)", true),
    TextOption("video-codec", 0, &BatchOptions::videoCodec, "ENTRY", "Video Codec list entry"),
    TextOption("audio-codec", 0, &BatchOptions::audioCodec, "ENTRY", "Audio Codec list entry"),
    TextOption("sample-rate", 0, &BatchOptions::sampleRate, "ENTRY", "Sample Rate list entry"),
    TextOption("volume", 0, &BatchOptions::volume, "ENTRY",
               "Audio Volume entry: 20% ... Original ... 300%"),
    TextOption("dvd-chapter", 0, &BatchOptions::dvdChapter, "ENTRY",
               "DVD Chapter entry, e.g. \"15minutes/chapter\" (DVD image profiles)"),
    TextOption("subtitle", 0, &BatchOptions::subtitleFile, "FILE",
               "subtitle file burned into every source"),
    TextOption("subtitle-charset", 0, &BatchOptions::subtitleCharset, "ENTRY",
               "Subtitle Charset entry (default: from the locale)"),
    TextOption("subtitle-size", 0, &BatchOptions::subtitleSize, "ENTRY", "Small, Normal or Big"),
    TimeOption("start", &BatchOptions::startSeconds, "convert every source from this time"),
    TimeOption("end", &BatchOptions::endSeconds,
               "... up to this time (cut to the source's length)"),
    FlagOption("recursive", 'r', Flag::Recursive,
               "a folder among the sources adds the media files below it too", Scope::Batch),
    TextOption("files-from", 0, &BatchOptions::filesFrom, "FILE",
               "read source paths from FILE, one a line (\"-\": standard input)"),
    FlagOption("null", '0', Flag::NulSeparated,
               "--files-from separates the paths by NUL bytes, not lines", Scope::Batch),
    ReadOption("jobs", ReadJobs, "N|auto",
               "convert up to N files at once (default auto: from the cores and the profile)"),
    FlagOption("slurm", 0, Flag::Slurm, "send the batch to a Slurm cluster, a task per file",
               Scope::Batch),
    ReadOption("partition", ReadPartition, "NAME", "the Slurm partition (--slurm)"),
    ReadOption("slurm-option", ReadSlurmOption, "OPTION",
               "an option given to sbatch as it stands (--slurm; may be repeated)"),
    // Hidden: how a coordinator starts the run of one source.
    FlagOption("worker", 0, Flag::Worker, nullptr, Scope::Batch),
    FlagOption("full-speed", 0, Flag::FullSpeed, nullptr, Scope::Batch),
    TextOption("piece", 0, &BatchOptions::piece, "FILE", nullptr),
    TextOption("join-first", 0, &BatchOptions::joinFirst, "FILE", nullptr),
    TextOption("join-size", 0, &BatchOptions::joinSize, "WxH", nullptr),
    FlagOption("quiet", 'q', Flag::Quiet, "print only failures and the summary", Scope::Console),
    FlagOption("json", 0, Flag::Json,
               "print JSON: the profiles with their lists, or an object per finished file",
               Scope::Console),
    FlagOption("list-profiles", 0, Flag::ListProfiles,
               "print the profiles: short name, full name, group", Scope::Any),
    FlagOption("help", 'h', Flag::Help, "print this text and exit", Scope::Any),
    FlagOption("version", 'V', Flag::Version, "print the version and exit", Scope::Any),
    FlagOption("close-when-shown", 0, Flag::CloseWhenShown,
               "(window) print \"shown\" and close once the window is on screen", Scope::Window),
}};

// getopt_long's code of an option without a short name.
constexpr int kLongCodeBase = 256;

// The row "batch" at index 0 gets 256, "jobs" at index 25 gets 281, and "output" keeps its letter
// 'o'. Letters lie below 256, so the two kinds cannot meet. '?' and ':' are getopt_long's own
// answers and cannot serve as short names.
int CodeOf(std::size_t index) {
    const Option& o = kOptions[index];
    return o.shortName != 0 ? o.shortName : kLongCodeBase + static_cast<int>(index);
}

// Null for a code no row has, including the 0 that getopt_long leaves in optopt for an unknown
// long name.
const Option* OptionOfCode(int code) {
    for (std::size_t i = 0; i < kOptions.size(); ++i) {
        if (CodeOf(i) == code) {
            return &kOptions[i];
        }
    }
    return nullptr;
}

std::string Spelled(const Option& o) {
    return std::string("--") + o.name;
}

// Accepts a whole decimal number from 0 up. Empty text, blanks, a plus sign, trailing characters,
// overflow and values below 0 give false.
bool ReadNumber(std::string_view text, int& value) {
    if (text.empty()) {
        return false;
    }
    const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
    return ec == std::errc() && end == text.data() + text.size() && value >= 0;
}

// One run of getopt_long over the arguments; its state is the process's, so it starts afresh.
class GnuOptionReader {
public:
    // Builds the tables getopt_long wants from kOptions. The arguments are copied because
    // getopt_long takes pointers to writable text.
    explicit GnuOptionReader(const std::vector<std::string>& args) : storage_(args) {
        // getopt_long skips the first entry as the program's name, so one is put in front; without
        // it the first real argument would be lost.
        storage_.insert(storage_.begin(), "converter");
        // The pointers are taken only after the insert, which may move the strings. The null that
        // follows closes the list, as in main's argv.
        for (std::string& a : storage_) {
            argv_.push_back(a.data());
        }
        argv_.push_back(nullptr);
        shortOptions_ = ":";  // a missing value is told apart from an unknown option
        for (std::size_t i = 0; i < kOptions.size(); ++i) {
            const Option& o = kOptions[i];
            const int hasValue = o.flag == Flag::None ? required_argument : no_argument;
            // The null flag pointer makes getopt_long return the row's code instead of storing it
            // in a variable.
            longOptions_.push_back({o.name, hasValue, nullptr, CodeOf(i)});
            if (o.shortName != 0) {
                shortOptions_ += o.shortName;
                if (hasValue == required_argument) {
                    // A colon after the letter announces a value. With the present table the text
                    // becomes ":o:r0qhV".
                    shortOptions_ += ':';
                }
            }
        }
        // getopt_long knows the end of the long options by an entry of zeros.
        longOptions_.push_back({nullptr, 0, nullptr, 0});
    }

    // The next option's code (as getopt_long returns it), its value in *value.
    int Next(std::string* value) {
        if (first_) {
            ::optind = 0;  // glibc: start again from the first argument
            ::opterr = 0;  // the messages are ours
            first_ = false;
        }
        // The count leaves out the closing null of argv_. Long names may be shortened as far as
        // they stay unique; getopt_long sees to that by itself.
        const int code = ::getopt_long(static_cast<int>(storage_.size()), argv_.data(),
                                       shortOptions_.c_str(), longOptions_.data(), nullptr);
        *value = ::optarg != nullptr ? ::optarg : "";
        return code;
    }
    // After '?' or ':' this is the code of the option whose value was wrong or missing, the
    // character of an unknown short option, or 0 for a long name that is unknown or ambiguous.
    int ProblemCode() const { return ::optopt; }
    // The argument getopt_long last looked at, without an "=value".
    std::string LastArgument() const {
        // Taken from storage_, which keeps the order given, while getopt_long moves the pointers
        // in argv_. The lower bound of 1 steps over the program's name.
        const int at = std::clamp(::optind - 1, 1, static_cast<int>(storage_.size()) - 1);
        const std::string& a = storage_[static_cast<std::size_t>(at)];
        return a.substr(0, a.find('='));
    }
    // The arguments that are no options, in their order.
    std::vector<std::string> Operands() const {
        // Valid once Next has returned -1. By then getopt_long has by default moved the operands
        // behind the options in argv_, and optind stands on the first of them, so argv_ is read
        // here and not storage_.
        std::vector<std::string> rest;
        for (int i = ::optind; i < static_cast<int>(storage_.size()); ++i) {
            rest.emplace_back(argv_[static_cast<std::size_t>(i)]);
        }
        return rest;
    }

private:
    // argv_ points into these strings, so they must stay unchanged after the constructor, and a
    // copied reader would still point into the one it came from.
    std::vector<std::string> storage_;
    std::vector<char*> argv_;
    std::vector<option> longOptions_;
    std::string shortOptions_;
    // The restart happens at the first Next, not in the constructor, so a second reader may be
    // built but must not be used until the first has finished.
    bool first_ = true;
};

// An abbreviation of several long names is named with them.
std::string UnknownOptionText(const std::string& argument) {
    std::string matches;
    int count = 0;
    for (const Option& o : kOptions) {
        // "--video" matches --video-quality and --video-codec and is reported as ambiguous with
        // both names. The length test keeps a bare "--" from matching every row.
        if (argument.size() > 2 && Spelled(o).rfind(argument, 0) == 0) {
            matches += (count++ == 0 ? "" : ", ") + Spelled(o);
        }
    }
    return count > 1 ? "ambiguous option " + argument + " (" + matches + ")"
                     : "unknown option " + argument;
}

}  // namespace

// Reads SECONDS, MM:SS or HH:MM:SS into seconds, or gives -1. Each round multiplies what it has by
// 60 and adds the next field: "1:02:03" goes 1, 62, 3723. The first field has no upper limit of
// 60, so "90:00" is 5400, but "1:5" fails because later fields need two digits.
int ParseTimeArgument(const std::string& text) {
    int total = 0;
    std::size_t start = 0;
    int fields = 0;
    while (true) {
        const std::size_t colon = text.find(':', start);
        const std::string_view part = std::string_view(text).substr(
            start, colon == std::string::npos ? std::string::npos : colon - start);
        int n = 0;
        // Minutes and seconds after the first field stay below 60.
        if (!ReadNumber(part, n) || (fields > 0 && (n >= 60 || part.size() != 2)) || ++fields > 3 ||
            total > (1 << 30) / 60) {
            // The limit on total is tested before the multiplication, so the next line cannot
            // overflow. A fourth field and an empty one, as in "5:" or ":30", end here as well.
            return -1;
        }
        total = total * 60 + n;
        if (colon == std::string::npos) {
            return total;
        }
        start = colon + 1;
    }
}

bool IsConsoleCommand(const std::vector<std::string>& args) {
    // A node's run of one task of a cluster batch.
    if (!args.empty() && args[0] == "--run-task") {
        return true;
    }
    // Only the exact spellings count. The search stops at "--", since what follows is a file name
    // even if it reads "--batch".
    for (const std::string& a : args) {
        if (a == "--") {
            return false;
        }
        if (a == "--batch" || a == "--list-profiles") {
            return true;
        }
    }
    return false;
}

// Reads the options in one pass, remembering the first one of each restricted scope, and judges
// combinations only afterwards, since --batch may come after the options that need it. On failure
// ok is false and error holds one line without the program's name.
BatchParse ParseCommandLine(const std::vector<std::string>& args) {
    BatchParse r;
    BatchOptions& o = r.options;
    // jobsGiven exists because o.jobs alone cannot tell a typed "--jobs auto" from the option
    // being absent, and --slurm refuses either form of --jobs.
    bool batch = false, list = false, help = false, version = false, jobsGiven = false;
    const Option* batchOnly = nullptr;  // the first option that needs --batch
    const Option* consoleOnly = nullptr;
    const Option* windowOnly = nullptr;
    // Returns a copy of r, so the caller also gets the options read so far; they mean nothing
    // while ok is false.
    auto fail = [&r](std::string text) {
        r.ok = false;
        r.error = std::move(text);
        return r;
    };
    GnuOptionReader reader(args);
    std::string value;
    for (int code = reader.Next(&value); code != -1; code = reader.Next(&value)) {
        // '?' covers several mistakes. A known long option with an unwanted value, such as
        // "--batch=1", leaves its code in optopt; an unknown short option leaves its letter; an
        // unknown or ambiguous long name leaves 0 and goes to UnknownOptionText.
        if (code == '?') {
            const int problem = reader.ProblemCode();
            const bool longForm = reader.LastArgument().rfind("--", 0) == 0;
            if (problem != 0 && longForm && OptionOfCode(problem) != nullptr) {
                return fail(Spelled(*OptionOfCode(problem)) + " takes no value");
            }
            if (problem != 0 && !longForm) {
                return fail(std::string("unknown option -") + static_cast<char>(problem));
            }
            return fail(UnknownOptionText(reader.LastArgument()));
        }
        // Told apart from '?' by the colon that leads the short options.
        if (code == ':') {
            const Option* o2 = OptionOfCode(reader.ProblemCode());
            return fail((o2 != nullptr ? Spelled(*o2) : reader.LastArgument()) + " needs a value");
        }
        const Option* opt = OptionOfCode(code);
        if (opt == nullptr) {
            return fail("unknown option " + reader.LastArgument());
        }
        // Compared by the table's name and not the argument, so a shortened spelling of --jobs is
        // noticed too.
        jobsGiven = jobsGiven || std::string_view(opt->name) == "jobs";
        // Only the first option of each scope is kept, as the messages below name a single one.
        // Scope::Any needs no check.
        if (opt->scope == Scope::Batch && batchOnly == nullptr) {
            batchOnly = opt;
        } else if (opt->scope == Scope::Console && consoleOnly == nullptr) {
            consoleOnly = opt;
        } else if (opt->scope == Scope::Window && windowOnly == nullptr) {
            windowOnly = opt;
        }
        // Each flag goes on with the next option by continue; only Flag::None falls out of the
        // switch to the value handling. Of --letterbox and --no-letterbox the later one wins.
        switch (opt->flag) {
            case Flag::Batch:
                batch = true;
                continue;
            case Flag::ListProfiles:
                list = true;
                continue;
            case Flag::Help:
                help = true;
                continue;
            case Flag::Version:
                version = true;
                continue;
            case Flag::Letterbox:
                o.letterbox = true;
                continue;
            case Flag::NoLetterbox:
                o.letterbox = false;
                continue;
            case Flag::Quiet:
                o.quiet = true;
                continue;
            case Flag::Json:
                o.json = true;
                continue;
            case Flag::Recursive:
                o.recursive = true;
                continue;
            case Flag::NulSeparated:
                o.nulSeparated = true;
                continue;
            case Flag::CloseWhenShown:
                o.closeWhenShown = true;
                continue;
            case Flag::Slurm:
                o.slurm = true;
                continue;
            case Flag::Worker:
                o.worker = true;
                continue;
            case Flag::FullSpeed:
                o.fullSpeed = true;
                continue;
            case Flag::None:
                break;
        }
        // Catches "--output=" and "--output ''". The disc label is the one row that lets empty
        // text pass.
        if (value.empty() && !opt->emptyAllowed) {
            return fail(Spelled(*opt) + " needs a value, not an empty text");
        }
        if (opt->read != nullptr) {
            if (std::string error = opt->read(o, value); !error.empty()) {
                return fail(std::move(error));
            }
        } else if (opt->text != nullptr) {
            // The row's member pointer picks the field, and a repeated option overwrites the
            // earlier value.
            o.*opt->text = value;
        } else {
            const int seconds = ParseTimeArgument(value);
            if (seconds < 0) {
                return fail(Spelled(*opt) + " needs a time as SECONDS, MM:SS or HH:MM:SS, not \"" +
                            value + "\"");
            }
            o.*opt->time = seconds;
        }
    }
    o.files = reader.Operands();
    // The order of these branches is the precedence: version, help, list, batch, window. With
    // --version or --help the checks inside the later branches do not run, so help is still
    // printed for an incomplete command.
    if (version) {
        o.mode = BatchOptions::Mode::Version;
    } else if (help) {
        // Next to --batch or --list-profiles the help lists the batch options; alone it describes
        // the program with its window.
        o.mode = batch || list ? BatchOptions::Mode::Help : BatchOptions::Mode::ProgramHelp;
    } else if (list) {
        if (batch || !o.files.empty()) {
            return fail("--list-profiles takes no source files and no --batch");
        }
        // Options of Scope::Console, --json and --quiet, pass here because they are allowed with
        // either command.
        if (batchOnly != nullptr) {
            return fail(Spelled(*batchOnly) + " is an option of --batch, not of --list-profiles");
        }
        o.mode = BatchOptions::Mode::ListProfiles;
    } else if (batch) {
        // A list from --files-from stands in for files on the command line; whether it holds any
        // paths is found out later, in BatchRun.
        if (o.files.empty() && !o.filesFrom) {
            return fail("no source files given");
        }
        if (o.nulSeparated && !o.filesFrom) {
            return fail("--null needs --files-from");
        }
        // These describe one part of a larger job and come from a coordinator, so they are refused
        // without --worker.
        if ((o.piece || o.joinFirst || o.joinSize) && !o.worker) {
            return fail("--piece, --join-first and --join-size are a worker's (--worker)");
        }
        if (o.slurm && jobsGiven) {
            return fail("--jobs is for a batch on this machine, not for --slurm");
        }
        if (!o.slurm && (o.partition || !o.slurmOptions.empty())) {
            return fail(std::string(o.partition ? "--partition" : "--slurm-option") +
                        " needs --slurm");
        }
        o.mode = BatchOptions::Mode::Batch;
    } else {
        // Without --batch or --list-profiles the window opens, and a batch or console option there
        // would be ignored, so it is named instead.
        const Option* misplaced = batchOnly != nullptr ? batchOnly : consoleOnly;
        if (misplaced != nullptr) {
            return fail(Spelled(*misplaced) + " needs --batch");
        }
        o.mode = BatchOptions::Mode::Window;
    }
    // Stands after the mode is chosen, as it applies to both console commands alike.
    if ((batch || list) && windowOnly != nullptr) {
        return fail(Spelled(*windowOnly) + " is an option of the window, not of --batch");
    }
    for (const std::string& f : o.files) {
        if (f.empty()) {
            return fail("a source file name is empty");
        }
    }
    // Equal times are refused too, since the range would be empty. The source's own length is not
    // known yet; ApplySourceOptions checks against it.
    if (o.startSeconds && o.endSeconds && *o.startSeconds >= *o.endSeconds) {
        return fail("--start must lie before --end");
    }
    r.ok = true;
    return r;
}

// For a caller that accepts only console commands: arguments that would open the window become an
// error, and a plain --help gives the batch help.
BatchParse ParseBatchOptions(const std::vector<std::string>& args) {
    BatchParse r = ParseCommandLine(args);
    if (r.ok && r.options.mode == BatchOptions::Mode::Window) {
        r.ok = false;
        r.error = "--batch is missing";
    } else if (r.ok && r.options.mode == BatchOptions::Mode::ProgramHelp) {
        r.options.mode = BatchOptions::Mode::Help;
    }
    return r;
}

namespace {

void AddOptionLines(std::string& text, std::initializer_list<Scope> scopes) {
    for (const Option& o : kOptions) {
        // Rows without help text are the hidden ones; the scopes choose which command's help is
        // being written.
        if (o.help == nullptr || std::find(scopes.begin(), scopes.end(), o.scope) == scopes.end()) {
            continue;
        }
        // Four blanks stand in for "-x, ", so the long names line up.
        std::string left = o.shortName != 0 ? std::string("-") + o.shortName + ", " : "    ";
        left += Spelled(o);
        if (o.value != nullptr) {
            left += std::string(" ") + o.value;
        }
        // Pads the left part to 32 characters, and keeps at least two blanks before the help when
        // it is longer: "    --jobs N|auto" has 17 characters and is filled up to 32.
        left.resize(std::max<std::size_t>(left.size() + 2, 32), ' ');
        text += "  " + left + o.help + "\n";
    }
}

}  // namespace

// The reverse of ParseCommandLine, for handing the options to another run of the program. The
// source files are left out, so the caller has to add its own.
std::vector<std::string> OptionArguments(const BatchOptions& o) {
    std::vector<std::string> args;
    for (const Option& opt : kOptions) {
        const std::string name = Spelled(opt);
        // Name and value are two arguments, not "--name=value"; getopt_long takes the second as
        // the value even when it starts with a dash.
        if (opt.text != nullptr && (o.*opt.text)) {
            args.insert(args.end(), {name, *(o.*opt.text)});
        } else if (opt.time != nullptr && (o.*opt.time)) {
            // Times are written as plain seconds: "1:30" was stored as 90 and goes out as "90",
            // which ParseTimeArgument reads as 90 again.
            args.insert(args.end(), {name, std::to_string(*(o.*opt.time))});
        }
        // Every flag that should survive needs a term here. --batch is written without a
        // condition, since the options mean nothing without it; --close-when-shown is left out
        // because --batch refuses it. At most one of the two letterbox flags is true.
        const bool on =
            (opt.flag == Flag::Batch) || (opt.flag == Flag::Quiet && o.quiet) ||
            (opt.flag == Flag::Json && o.json) || (opt.flag == Flag::Recursive && o.recursive) ||
            (opt.flag == Flag::NulSeparated && o.nulSeparated) ||
            (opt.flag == Flag::Slurm && o.slurm) || (opt.flag == Flag::Worker && o.worker) ||
            (opt.flag == Flag::FullSpeed && o.fullSpeed) ||
            (opt.flag == Flag::Letterbox && o.letterbox == true) ||
            (opt.flag == Flag::NoLetterbox && o.letterbox == false);
        if (on) {
            args.push_back(name);
        }
    }
    // jobs, partition and the Slurm options are stored by read functions, so the loop above cannot
    // reach them. A count of 0 is auto and is left unsaid.
    if (o.jobs > 0) {
        args.insert(args.end(), {"--jobs", std::to_string(o.jobs)});
    }
    if (o.partition) {
        args.insert(args.end(), {"--partition", *o.partition});
    }
    for (const std::string& s : o.slurmOptions) {
        args.insert(args.end(), {"--slurm-option", s});
    }
    return args;
}

std::string BatchUsageText(const std::string& program) {
    std::string text = "Usage: " + program + " --batch [OPTION...] FILE|FOLDER...\n       " +
                       program + " --list-profiles [--json]\n" +
                       "Converts the source files without the window, as Convert (or Join) "
                       "would.\nChoices left out keep the values of the settings file; none is "
                       "saved.\nA folder adds its media files, as Add Folder does.\n\n";
    // Scope::Any adds --batch, --list-profiles, --help and --version; the window's own option does
    // not appear in this text.
    AddOptionLines(text, {Scope::Batch, Scope::Console, Scope::Any});
    text +=
        "\nQuestions the window would ask are answered No (Cancel). Ctrl+C stops the run.\n"
        "Exit status: 0 every file succeeded, 1 a file failed or was refused, 2 bad usage,\n"
        "130 stopped by Ctrl+C.\n";
    return text;
}

std::string ProgramUsageText(const std::string& program) {
    std::string text = "Usage: " + program + " [FILE...]\n       " + program +
                       " --batch [OPTION...] FILE|FOLDER...\n       " + program +
                       " --list-profiles [--json]\n"
                       "Opens the converter's window with the files in its list, or converts "
                       "them without\nthe window (--batch).\n\n";
    // Shows only what applies without --batch; the closing line tells the reader where the rest is
    // listed.
    AddOptionLines(text, {Scope::Any, Scope::Window});
    text += "\n" + program + " --batch --help lists the options of the batch mode.\n";
    return text;
}

std::string VersionText(const std::string& program) {
    return program + " " + CONVERTER_VERSION + "\n";
}

std::string UsageHint(const std::string& program) {
    return "Try '" + program + " --help' for more information.\n";
}
