/*
 * Feeds argument lists to the batch option parser and compares the parsed fields or the error
 * text. Most tests are tables whose rows go through ParseBatchOptions one by one. A round trip
 * sends parsed options through OptionArguments and parses them again, since workers receive their
 * choices as arguments. The remaining tests cover the time format, the choice between console and
 * window, and the usage text. No test needs a file to exist: names are only carried through as
 * text.
 */
#include "cli/BatchOptions.h"

#include <gtest/gtest.h>

namespace {

using Args = std::vector<std::string>;

// Options and files may come in any order, and a value may follow its option or be joined to it by
// an equals sign. Only the first equals sign splits, so --output=/o=x gives the folder /o=x. A
// lone dash counts as a file, and --help wins over --batch.
TEST(BatchOptions, TheCommandLinesThatAreRead) {
    struct Case {
        Args args;
        BatchOptions::Mode mode;
        // An empty string here stands for an option that was not given, because the comparison
        // turns an unset value into an empty one.
        std::string profile, output;
        Args files;
    };
    const Case cases[] = {
        {{"--batch", "--profile", "generic-mp4", "--output", "/o", "a.avi", "b.avi"},
         BatchOptions::Mode::Batch,
         "generic-mp4",
         "/o",
         {"a.avi", "b.avi"}},
        {{"a.avi", "--batch", "--profile=MP4 - MPEG-4 Video (*.mp4)", "--output=/o=x"},
         BatchOptions::Mode::Batch,
         "MP4 - MPEG-4 Video (*.mp4)",
         "/o=x",
         {"a.avi"}},
        // After "--" an option's look is a file's name.
        {{"--batch", "--", "--profile", "-x.avi"},
         BatchOptions::Mode::Batch,
         "",
         "",
         {"--profile", "-x.avi"}},
        {{"--batch", "-"}, BatchOptions::Mode::Batch, "", "", {"-"}},
        {{"--list-profiles"}, BatchOptions::Mode::ListProfiles, "", "", {}},
        {{"--batch", "--help"}, BatchOptions::Mode::Help, "", "", {}},
    };
    for (const Case& c : cases) {
        const BatchParse r = ParseBatchOptions(c.args);
        // ASSERT ends the test at a refused row, as its options would say nothing. Reading args[0]
        // for the message needs at least one argument in each row of this table.
        ASSERT_TRUE(r.ok) << c.args[0] << " " << r.error;
        EXPECT_EQ(r.options.mode, c.mode);
        EXPECT_EQ(r.options.profile.value_or(""), c.profile);
        EXPECT_EQ(r.options.outputFolder.value_or(""), c.output);
        EXPECT_EQ(r.options.files, c.files);
    }
}

// The values differ from one another wherever two fields could be mixed up, such as Low for video
// and High for audio quality, so a value stored in the wrong field shows. Both ways of writing a
// value appear in the same command line.
TEST(BatchOptions, EveryChoiceReachesItsField) {
    const BatchParse r = ParseBatchOptions({"--batch",
                                            "--video-quality",
                                            "Low",
                                            "--audio-quality=High",
                                            "--frame-rate",
                                            "25",
                                            "--tv-type",
                                            "PAL",
                                            "--size",
                                            "640x480",
                                            "--aspect",
                                            "16:9",
                                            "--no-letterbox",
                                            "--disc-label",
                                            "My Disc",
                                            "--video-codec",
                                            "h264",
                                            "--audio-codec",
                                            "aac",
                                            "--sample-rate",
                                            "48000",
                                            "--volume",
                                            "150%",
                                            "--dvd-chapter",
                                            "No Split Chapter",
                                            "--subtitle",
                                            "s.srt",
                                            "--subtitle-charset",
                                            "Western",
                                            "--subtitle-size",
                                            "Big",
                                            "--start",
                                            "1:30",
                                            "--end",
                                            "01:02:03",
                                            "f.avi"});
    ASSERT_TRUE(r.ok) << r.error;
    const BatchOptions& o = r.options;
    EXPECT_EQ(o.videoQuality, "Low");
    EXPECT_EQ(o.audioQuality, "High");
    EXPECT_EQ(o.frameRate, "25");
    EXPECT_EQ(o.tvType, "PAL");
    EXPECT_EQ(o.size, "640x480");
    EXPECT_EQ(o.aspect, "16:9");
    EXPECT_EQ(o.letterbox, false);
    EXPECT_EQ(o.discLabel, "My Disc");
    EXPECT_EQ(o.videoCodec, "h264");
    EXPECT_EQ(o.audioCodec, "aac");
    EXPECT_EQ(o.sampleRate, "48000");
    // The percent sign is still there: the parser hands the volume on as text and leaves its
    // meaning to later code.
    EXPECT_EQ(o.volume, "150%");
    EXPECT_EQ(o.dvdChapter, "No Split Chapter");
    EXPECT_EQ(o.subtitleFile, "s.srt");
    EXPECT_EQ(o.subtitleCharset, "Western");
    EXPECT_EQ(o.subtitleSize, "Big");
    // Times are stored as seconds: 1:30 is 60 + 30 = 90, and 01:02:03 is 3600 + 120 + 3 = 3723.
    EXPECT_EQ(o.startSeconds, 90);
    EXPECT_EQ(o.endSeconds, 3723);
    EXPECT_EQ(o.files, Args{"f.avi"});
    // The last of two opposite flags wins.
    EXPECT_EQ(
        ParseBatchOptions({"--batch", "--no-letterbox", "--letterbox", "f"}).options.letterbox,
        true);
}

// Each row breaks one rule, and the error must name the option concerned. Combinations are refused
// in either order, as the two rows with --jobs and --slurm show.
TEST(BatchOptions, BadUsageIsRefusedWithItsReason) {
    struct Case {
        Args args;
        std::string reason;  // a part of the error
    };
    // Some limits are easy to lose in a change. Equal start and end times are refused because the
    // range would be empty. An unknown option is reported even after --help. The -2 after --jobs
    // is taken as its value and then refused as a number, not as an unknown option, and 3x must
    // not pass as 3.
    const Case cases[] = {
        {{}, "--batch is missing"},
        {{"a.avi"}, "--batch is missing"},
        {{"--batch"}, "no source files"},
        {{"--batch", "--profile"}, "--profile needs a value"},
        {{"--batch", "a.avi", "--output"}, "--output needs a value"},
        {{"--batch", "--colour", "red", "a.avi"}, "unknown option --colour"},
        {{"--batch", "-p", "x", "a.avi"}, "unknown option -p"},
        {{"--batch", "--letterbox=yes", "a.avi"}, "--letterbox takes no value"},
        {{"--batch", "--start", "soon", "a.avi"}, "--start needs a time"},
        {{"--batch", "--end", "1:75", "a.avi"}, "--end needs a time"},
        {{"--batch", "--start", "10", "--end", "10", "a.avi"}, "--start must lie before --end"},
        {{"--list-profiles", "a.avi"}, "--list-profiles takes no source files"},
        {{"--list-profiles", "--batch"}, "--list-profiles takes no source files"},
        {{"--batch", "--help", "--bogus"}, "unknown option --bogus"},
        {{"--batch", "--jobs", "0", "a.avi"}, "--jobs needs a number of at least 1 or \"auto\""},
        {{"--batch", "--jobs", "x", "a.avi"}, "not \"x\""},
        {{"--batch", "--jobs", "-2", "a.avi"}, "--jobs needs a number"},
        {{"--batch", "--jobs", "3x", "a.avi"}, "--jobs needs a number"},
        {{"--batch", "--jobs", "", "a.avi"}, "--jobs needs a value"},
        {{"--batch", "--jobs", "2", "--slurm", "a.avi"}, "--jobs is for a batch on this machine"},
        {{"--batch", "--slurm", "--jobs=auto", "a.avi"}, "not for --slurm"},
        {{"--batch", "--partition", "p", "a.avi"}, "--partition needs --slurm"},
        {{"--batch", "--slurm-option", "--time=5", "a.avi"}, "--slurm-option needs --slurm"},
        {{"--list-profiles", "--jobs", "2"}, "--jobs is an option of --batch"},
        {{"--jobs", "2", "a.avi"}, "--jobs needs --batch"},
        {{"--batch", "--piece", "/t/001.vob", "a.avi"}, "a worker's (--worker)"},
        {{"--batch", "--join-first", "/a.avi", "a.avi"}, "a worker's (--worker)"},
    };
    for (const Case& c : cases) {
        const BatchParse r = ParseBatchOptions(c.args);
        // The messages show the reason and not args[0], because the first row has no arguments at
        // all. EXPECT lets the other rows run after a failure.
        EXPECT_FALSE(r.ok) << c.reason;
        // Only a part of the error is looked for, so the wording around it may change without
        // touching the table.
        EXPECT_NE(r.error.find(c.reason), std::string::npos) << r.error;
    }
}

// A jobs value of 0 means auto. It cannot be confused with a number from the user, since --jobs 0
// is refused.
TEST(BatchOptions, HowManyAtOnceAndWhereTheBatchRuns) {
    struct Case {
        Args args;
        int jobs;
        bool slurm;
        std::string partition;
        Args slurmOptions;
    };
    // A repeated --jobs replaces the earlier one, while each --slurm-option adds to a list in the
    // order given. The value after --slurm-option is taken whole, so --jobs=4 ends up in that list
    // and jobs itself stays 0.
    const Case cases[] = {
        {{"--batch", "a.avi"}, 0, false, "", {}},  // auto unless told
        {{"--batch", "--jobs", "auto", "a.avi"}, 0, false, "", {}},
        {{"--batch", "--jobs=1", "a.avi"}, 1, false, "", {}},
        {{"--batch", "--jobs", "12", "a.avi"}, 12, false, "", {}},
        {{"--batch", "--jobs", "3", "--jobs", "auto", "a.avi"}, 0, false, "", {}},  // the last
        {{"--batch", "--slurm", "a.avi"}, 0, true, "", {}},
        // sbatch's options as they stand, even when they look like ours.
        {{"--batch", "--slurm", "--partition", "gpu", "--slurm-option", "--time=10",
          "--slurm-option=--jobs=4", "a.avi"},
         0,
         true,
         "gpu",
         {"--time=10", "--jobs=4"}},
    };
    for (const Case& c : cases) {
        const BatchParse r = ParseBatchOptions(c.args);
        // The message reads args[1], so each row here needs at least two arguments.
        ASSERT_TRUE(r.ok) << c.args[1] << " " << r.error;
        EXPECT_EQ(r.options.jobs, c.jobs) << c.args[1];
        EXPECT_EQ(r.options.slurm, c.slurm) << c.args[1];
        EXPECT_EQ(r.options.partition.value_or(""), c.partition);
        EXPECT_EQ(r.options.slurmOptions, c.slurmOptions);
        EXPECT_EQ(r.options.files, Args{"a.avi"});
        EXPECT_FALSE(r.options.worker);
    }
}

// What a coordinator gives its workers must read back as the same choices.
TEST(BatchOptions, TheOptionsAsArgumentsReadBackAsTheSameChoices) {
    // Mixes long options, the short forms -o, -q, -r and -0, an empty value and the two worker
    // flags, because all of these have to survive being written out and parsed again.
    const Args given = {"--batch",      "--profile",
                        "generic-mp4",  "-o",
                        "/out",         "--size",
                        "640x480",      "--no-letterbox",
                        "--disc-label", "",
                        "--volume",     "150%",
                        "--subtitle",   "/s.srt",
                        "--start",      "1:30",
                        "--end",        "100",
                        "-q",           "--json",
                        "-r",           "--files-from",
                        "list",         "-0",
                        "--worker",     "--full-speed",
                        "--jobs",       "3",
                        "a.avi"};
    const BatchParse first = ParseBatchOptions(given);
    ASSERT_TRUE(first.ok) << first.error;
    // OptionArguments writes the options without the source files, so the file is added by hand. A
    // coordinator can thus give each worker the same options and a file of its own.
    Args again = OptionArguments(first.options);
    again.push_back("a.avi");
    const BatchParse second = ParseBatchOptions(again);
    ASSERT_TRUE(second.ok) << second.error;
    const BatchOptions& a = first.options;
    const BatchOptions& b = second.options;
    EXPECT_EQ(b.profile, a.profile);
    EXPECT_EQ(b.outputFolder, a.outputFolder);
    EXPECT_EQ(b.size, a.size);
    // Some fields are compared with a fixed value instead of the first parse. If both parses lost
    // the choice, comparing them with each other would still pass.
    EXPECT_EQ(b.letterbox, false);
    EXPECT_EQ(b.discLabel, "");  // an empty label is kept, for the batch's own refusal
    EXPECT_EQ(b.volume, a.volume);
    EXPECT_EQ(b.subtitleFile, a.subtitleFile);
    // The start was typed as 1:30 and may come back in another notation, so the seconds are what
    // must agree.
    EXPECT_EQ(b.startSeconds, 90);
    EXPECT_EQ(b.endSeconds, 100);
    EXPECT_TRUE(b.quiet && b.json && b.recursive && b.nulSeparated && b.worker && b.fullSpeed);
    EXPECT_EQ(b.filesFrom, a.filesFrom);
    EXPECT_EQ(b.jobs, 3);
    EXPECT_EQ(b.files, Args{"a.avi"});
    // Nothing left out is made up.
    EXPECT_EQ(OptionArguments(ParseBatchOptions({"--batch", "a.avi"}).options), Args{"--batch"});
}

// The first part may be any length and size, so 90 seconds and 100 hours (100 x 3600 = 360000) are
// accepted. Parts after a colon need two digits and must stay below 60, which refuses 1:5 and
// 1:60. At most three parts are allowed, without signs, fractions or blanks.
TEST(BatchOptions, TimesInSecondsMinutesOrHours) {
    const std::pair<const char*, int> cases[] = {
        {"0", 0},    {"90", 90},  {"1:30", 90}, {"01:02:03", 3723},  {"100:00:00", 360000},
        {"", -1},    {"1:5", -1}, {"1:60", -1}, {"-5", -1},          {"1:02:03:04", -1},
        {"1.5", -1}, {"1:", -1},  {":30", -1},  {"99999999999", -1}, {"1: 30", -1},
    };
    for (const auto& [text, seconds] : cases) {
        // The result -1 marks a refused text. It cannot clash with a time, as negative times are
        // refused too, and 99999999999 gives it instead of overflowing the int.
        EXPECT_EQ(ParseTimeArgument(text), seconds) << text;
    }
}

// The program's main asks this before parsing, to decide whether Qt's options are taken out of the
// arguments. It finds --batch at any position, but stops looking at a "--".
TEST(BatchOptions, OnlyBatchAndTheProfileListLeaveTheWindowOut) {
    EXPECT_TRUE(IsConsoleCommand({"a.avi", "--batch"}));
    EXPECT_TRUE(IsConsoleCommand({"--list-profiles"}));
    EXPECT_FALSE(IsConsoleCommand({}));
    EXPECT_FALSE(IsConsoleCommand({"a.avi", "--close-when-shown"}));
    EXPECT_FALSE(IsConsoleCommand({"--", "--batch"}));  // a file of that name for the window
}

// An option meant for users belongs in this list as well as in the usage text, or the test does
// not notice when its help is missing. Options passed between coordinator and worker must stay out
// of the text.
TEST(BatchOptions, TheHelpNamesEveryOption) {
    const std::string help = BatchUsageText("converter");
    for (const char* option :
         {"--batch",         "--profile",     "--output",           "--video-quality",
          "--audio-quality", "--frame-rate",  "--tv-type",          "--size",
          "--aspect",        "--letterbox",   "--no-letterbox",     "--disc-label",
          "--video-codec",   "--audio-codec", "--sample-rate",      "--volume",
          "--dvd-chapter",   "--subtitle",    "--subtitle-charset", "--subtitle-size",
          "--start",         "--end",         "--list-profiles",    "--jobs",
          "--slurm",         "--partition",   "--slurm-option"}) {
        EXPECT_NE(help.find(option), std::string::npos) << option;
    }
    EXPECT_EQ(help.find("--worker"), std::string::npos);  // the coordinator's own
    EXPECT_EQ(help.find("--full-speed"), std::string::npos);
}

}  // namespace
