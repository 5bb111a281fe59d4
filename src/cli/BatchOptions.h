#pragma once

#include <optional>
#include <string>
#include <vector>

// What the command line asks of a run. For a run without the window every choice left out keeps
// the value of the settings file; none of them is saved.
struct BatchOptions {
    // Help is the batch mode's help (--batch --help), ProgramHelp the program's (--help).
    enum class Mode { Batch, ListProfiles, Help, ProgramHelp, Version, Window };

    Mode mode = Mode::Batch;
    std::optional<std::string> profile;       // full name or short name
    std::optional<std::string> outputFolder;  // as typed
    std::vector<std::string> files;           // as typed, in order

    // Entries of the profile's lists, as the window's lists show them (compared without case).
    std::optional<std::string> videoQuality, audioQuality, frameRate, tvType, size, aspect;
    std::optional<bool> letterbox;
    std::optional<std::string> discLabel;
    // The Advanced Settings lists.
    std::optional<std::string> videoCodec, audioCodec, sampleRate, volume, dvdChapter;
    // Given to every source file.
    std::optional<std::string> subtitleFile, subtitleCharset, subtitleSize;
    std::optional<int> startSeconds, endSeconds;

    // How the sources are given: folders are read for their media files (and below them with
    // recursive); filesFrom names a list of paths, one a line or NUL-separated, "-" for stdin.
    bool recursive = false;
    std::optional<std::string> filesFrom;
    bool nulSeparated = false;
    // What is printed: only failures and the summary, or JSON for scripts.
    bool quiet = false;
    bool json = false;

    // How many files convert at once: 0 for "auto" (from the cores and the profile).
    int jobs = 0;
    // The batch goes to a Slurm cluster as one job array instead: one task per source file.
    bool slurm = false;
    std::optional<std::string> partition;
    std::vector<std::string> slurmOptions;  // given to sbatch as they stand, in order
    // A run for one source of a parallel batch: machine lines on stdout for its coordinator.
    bool worker = false;
    // A worker's: no limit of its own on the processor time, its coordinator holds the batch's.
    bool fullSpeed = false;
    // A worker's: the piece of a disc image or a join its source becomes, in the coordinator's
    // temp folder; a join's pieces are made from the first source's path and its size (WxH).
    std::optional<std::string> piece, joinFirst, joinSize;

    // The window's own: tells a waiting benchmark that the window is on screen, then closes it.
    bool closeWhenShown = false;
};

struct BatchParse {
    bool ok = false;
    BatchOptions options;
    std::string error;  // when !ok: one line saying what is wrong
};

// The whole program's arguments after its name, as GNU programs read them: "--name value",
// "--name=value", an unambiguous abbreviation of a long name, short options, and "--" ending the
// options. Without --batch or --list-profiles the arguments are the window's.
BatchParse ParseCommandLine(const std::vector<std::string>& args);

// The same arguments for a run without the window: --batch or --list-profiles must be there.
BatchParse ParseBatchOptions(const std::vector<std::string>& args);

// True when the arguments ask for a run without the window.
bool IsConsoleCommand(const std::vector<std::string>& args);

// The options again as arguments (full names, "--name", "value"), without the sources: what
// the same choices take on another run of the program.
std::vector<std::string> OptionArguments(const BatchOptions& options);

// "90", "1:30" or "01:02:03": seconds, or -1 when the text is none of these.
int ParseTimeArgument(const std::string& text);

std::string BatchUsageText(const std::string& program);
std::string ProgramUsageText(const std::string& program);
std::string VersionText(const std::string& program);
// The line after a usage error.
std::string UsageHint(const std::string& program);
