/*
 * Checks ParseCommandLine, which reads the arguments of the whole program and not just those of a
 * batch: it decides between the window, a batch, the profile list, the help texts and the version.
 * The result has the same BatchParse form as the batch parser's, with either a mode and options or
 * an error. Further tests cover repeated parsing in one process and the fixed texts printed for
 * help, version and usage errors.
 */
#include <gtest/gtest.h>

#include "cli/BatchOptions.h"

namespace {

using Args = std::vector<std::string>;
using Mode = BatchOptions::Mode;

// GNU conventions: what each command line is taken for, or the reason it is refused.
TEST(CommandLine, GnuConventions) {
    // The mode is compared only for accepted lines; in refused rows Mode::Window is a filler and
    // has no meaning.
    struct Case {
        Args args;
        bool ok;
        Mode mode;
        std::string error;  // a part of it, when refused
    };
    // Help depends on its company: alone it is the program's help, while next to --batch or
    // --list-profiles it is the batch help. A long option may be shortened while it stays unique,
    // so "--prof" works, but "--sub" fits several subtitle options and is refused. With
    // --files-from or a folder after -r, a batch needs no plain file name.
    const Case cases[] = {
        {{}, true, Mode::Window, ""},
        {{"a.avi", "/b c.mkv"}, true, Mode::Window, ""},
        {{"--close-when-shown"}, true, Mode::Window, ""},
        {{"--help"}, true, Mode::ProgramHelp, ""},
        {{"-h"}, true, Mode::ProgramHelp, ""},
        {{"a.avi", "-h"}, true, Mode::ProgramHelp, ""},
        {{"--version"}, true, Mode::Version, ""},
        {{"-V"}, true, Mode::Version, ""},
        {{"--batch", "--version", "a.avi"}, true, Mode::Version, ""},
        {{"--batch", "-h"}, true, Mode::Help, ""},
        {{"--list-profiles", "--help"}, true, Mode::Help, ""},
        {{"--list-profiles", "--json"}, true, Mode::ListProfiles, ""},
        {{"--batch", "-q", "--json", "-r", "dir"}, true, Mode::Batch, ""},
        {{"--batch", "--files-from", "-", "-0"}, true, Mode::Batch, ""},
        {{"--batch", "--prof", "generic-mp4", "a"}, true, Mode::Batch, ""},  // abbreviated
        {{"--bogus"}, false, Mode::Window, "unknown option --bogus"},
        {{"-x"}, false, Mode::Window, "unknown option -x"},
        {{"--help=yes"}, false, Mode::Window, "--help takes no value"},
        {{"--sub", "x.srt"}, false, Mode::Window, "ambiguous option --sub (--subtitle, "},
        {{"--profile", "x", "a.avi"}, false, Mode::Window, "--profile needs --batch"},
        {{"--quiet"}, false, Mode::Window, "--quiet needs --batch"},
        {{"--batch", "--close-when-shown", "a"}, false, Mode::Window, "option of the window"},
        {{"--list-profiles", "--profile", "x"}, false, Mode::Window, "option of --batch"},
        {{"--batch", "-0", "a"}, false, Mode::Window, "--null needs --files-from"},
        // An empty argument names its option; nothing reaches the file system.
        {{"--batch", "--output", "", "a"}, false, Mode::Window, "--output needs a value, not an"},
        {{"--batch", "--output=", "a"}, false, Mode::Window, "--output needs a value"},
        {{"--batch", "-o", "", "a"}, false, Mode::Window, "--output needs a value"},
        {{"--batch", "--subtitle", "", "a"}, false, Mode::Window, "--subtitle needs a value"},
        {{"--batch", "--files-from", ""}, false, Mode::Window, "--files-from needs a value"},
        {{"--batch", ""}, false, Mode::Window, "a source file name is empty"},
        {{"--batch", "a", "--", ""}, false, Mode::Window, "a source file name is empty"},
        {{""}, false, Mode::Window, "a source file name is empty"},
    };
    for (const Case& c : cases) {
        std::string shown;
        for (const std::string& a : c.args) {
            // The brackets keep an empty argument visible in a failure message, as "[]".
            shown += "[" + a + "]";
        }
        const BatchParse r = ParseCommandLine(c.args);
        EXPECT_EQ(r.ok, c.ok) << shown << " " << r.error;
        if (c.ok) {
            EXPECT_EQ(r.options.mode, c.mode) << shown;
        } else {
            EXPECT_NE(r.error.find(c.error), std::string::npos) << shown << " " << r.error;
        }
    }
}

// An empty value is refused for --output or --subtitle, but must pass here. The label is judged
// later by ValidateDiscLabel, which shows its own message and applies to disc images only.
TEST(CommandLine, AnEmptyDiscLabelIsLeftToTheWindowsOwnCheck) {
    const BatchParse r = ParseCommandLine({"--batch", "--disc-label", "", "a"});
    ASSERT_TRUE(r.ok) << r.error;
    EXPECT_EQ(r.options.discLabel, "");
}

TEST(CommandLine, ReadingTwiceGivesTheSameAnswer) {
    // getopt_long keeps its place in the process; each reading starts afresh.
    for (int i = 0; i < 3; ++i) {
        // Options stand between the files on purpose: the files must still come out in the order
        // given, as a and then b.
        const BatchParse r = ParseCommandLine({"--batch", "-o", "/o", "a", "--quiet", "b"});
        ASSERT_TRUE(r.ok) << r.error;
        EXPECT_EQ(r.options.outputFolder, "/o");
        EXPECT_TRUE(r.options.quiet);
        EXPECT_EQ(r.options.files, (Args{"a", "b"}));
    }
}

TEST(CommandLine, HelpAndVersionTexts) {
    const std::string program = ProgramUsageText("converter");
    for (const char* part : {"Usage: converter [FILE...]", "--batch", "--help", "-h,", "--version",
                             "-V,", "converter --batch --help"}) {
        EXPECT_NE(program.find(part), std::string::npos) << part;
    }
    const std::string batch = BatchUsageText("converter");
    for (const char* part :
         {"--quiet", "--json", "--recursive", "--files-from FILE", "--null", "-o, --output DIR"}) {
        EXPECT_NE(batch.find(part), std::string::npos) << part;
    }
    // rfind with position 0 can match only at the start, so this tests the prefix and leaves the
    // version number open.
    EXPECT_EQ(VersionText("converter").rfind("converter ", 0), 0u);
    // Compared as a whole, including the line break at the end.
    EXPECT_EQ(UsageHint("converter"), "Try 'converter --help' for more information.\n");
}

}  // namespace
