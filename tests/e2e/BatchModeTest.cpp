#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <nlohmann/json.hpp>
#include <optional>
#include <set>
#include <sstream>
#include <thread>

#include "app/AppNames.h"
#include "platform/FolderLock.h"
#include "platform/InstanceLock.h"
#include "platform/SharedMemory.h"
#include "support/DiscImages.h"
#include "support/MediaTools.h"
#include "support/Processes.h"
#include "support/ProgramFolder.h"
#include "support/ProgramProcess.h"
#include "support/TempDir.h"

namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

// The real program in a copy of the program folder, run without a display as a script runs it.
class BatchModeTest : public ::testing::Test, protected ProgramFolder {
protected:
    using ProgramFolder::Run;
    static inline TempDir* media = nullptr;
    TempDir out;
    std::string appName;

    static void SetUpTestSuite() {
        media = new TempDir;
        // The length of two seconds is relied on below: three clips joined must last about 6
        // seconds, and a start at second 5 lies past the end.
        const ClipRecipe avi{.seconds = 2, .extra = {"-c:v", "mpeg4", "-c:a", "libmp3lame"}};
        for (const char* name : {"a.avi", "b.avi", "c.avi"}) {
            ASSERT_TRUE(MakeClip(*media / name, avi));
        }
        // Long enough to be stopped halfway, small enough to make quickly.
        ASSERT_TRUE(MakeClip(*media / "long.avi",
                             {.seconds = 40, .width = 320, .height = 240, .extra = avi.extra}));
    }
    static void TearDownTestSuite() {
        delete media;
        media = nullptr;
    }

    void SetUp() override {
        appName = TestAppName("Batch");
        CopyProgram({"converter", "libzorado.so", "dsp_data.dll", "identity.ini", "rav", "dvdimage",
                     "vcdimage"},
                    appName);
    }

    // Overwrites the identity file that SetUp copied, so it has to be called before the program is
    // started. With is_sub=1 the batch joins its sources into one output.
    void MakeJoinerEdition() {
        WriteFile(program / "identity.ini",
                  "[identity]\napp_name=Handy Dizid Odarez\ncompany=Zumo Media\nis_sub=1\n");
    }

    std::string Clip(const char* name) const { return *media / name; }
    // Waits until a conversion shows its progress; false when none did within a minute.
    bool WaitForConversion() const {
        const auto end = std::chrono::steady_clock::now() + 60s;
        while (Out().find("Current File Converted") == std::string::npos &&
               std::chrono::steady_clock::now() < end) {
            std::this_thread::sleep_for(20ms);
        }
        return Out().find("Current File Converted") != std::string::npos;
    }

    // What a 120-column terminal shows of a run to its end; its wait status in *status.
    std::string RunOnTerminal(const std::vector<std::string>& args, int* status) {
        int master = -1;
        struct winsize size {};
        size.ws_col = 120;
        size.ws_row = 40;
        const std::string converter = program / "converter";
        std::vector<char*> argv{const_cast<char*>(converter.c_str())};
        for (const std::string& a : args) {
            argv.push_back(const_cast<char*>(a.c_str()));
        }
        argv.push_back(nullptr);
        const pid_t pid = ::forkpty(&master, nullptr, nullptr, &size);
        if (pid < 0) {
            ADD_FAILURE() << "no terminal";
            return "";
        }
        if (pid == 0) {
            ::setenv("TMPDIR", temp.path().c_str(), 1);
            ::setenv("XDG_RUNTIME_DIR", runtime.path().c_str(), 1);
            ::setenv("ASAN_OPTIONS", "detect_leaks=0", 1);
            ::unsetenv("DISPLAY");
            ::unsetenv("WAYLAND_DISPLAY");
            ::execv(converter.c_str(), argv.data());
            ::_exit(127);
        }
        std::string seen;
        const auto until = std::chrono::steady_clock::now() + 120s;
        while (std::chrono::steady_clock::now() < until) {
            struct pollfd p {
                master, POLLIN, 0
            };
            if (::poll(&p, 1, 1000) <= 0) {
                continue;
            }
            char buffer[4096];
            const ssize_t n = ::read(master, buffer, sizeof buffer);
            if (n <= 0) {
                break;  // the program ended: the terminal is closed
            }
            seen.append(buffer, static_cast<std::size_t>(n));
        }
        ::close(master);
        EXPECT_EQ(::waitpid(pid, status, 0), pid);
        return seen;
    }
};

// The plain case: separate sources give separate outputs named after them, with the rows' results
// on standard output and the closing message on the error output.
TEST_F(BatchModeTest, ThreeClipsBecomeMp4FilesWithProgressAndTheRowsResults) {
    ASSERT_EQ(Run({"--batch", "--profile", "generic-mp4", "--output", out.path(), Clip("a.avi"),
                   Clip("b.avi"), Clip("c.avi")}),
              0)
        << Err();
    for (const char* name : {"a", "b", "c"}) {
        const MediaFacts f = Probe(out / (std::string(name) + ".mp4"));
        EXPECT_NE(f.container.find("mp4"), std::string::npos) << name;
        EXPECT_EQ(f.videoCodec, "mpeg4") << name;
        EXPECT_EQ(f.width, 160);
        // Accepts 1.8 to 2.2 seconds, as containers and audio frames seldom end exactly on the
        // requested length.
        EXPECT_NEAR(f.duration, 2.0, 0.2) << name;
        // The slash binds before the plus, so this looks for the clip's full path followed by
        // ".avi: OK" and a line break.
        EXPECT_NE(Out().find(*media / name + ".avi: OK\n"), std::string::npos) << Out();
    }
    EXPECT_NE(Out().find("[3/3] " + Clip("c.avi") + "\n"), std::string::npos) << Out();
    // The text stops after the tens digit of the seconds, so any time from 00:00:00 to 00:00:09
    // matches.
    EXPECT_NE(Out().find("Elapsed Time:00:00:0"), std::string::npos) << Out();
    // Compared as a whole, not searched: one extra warning on the error output fails the test.
    EXPECT_EQ(Err(), "Mission accomplished!\n");
    EXPECT_FALSE(fs::exists(program / "ruroroze.dll"));  // the run's choices are not saved
}

// Also covers the form of an option with its value after an equals sign. The disc label becomes
// the name of the folder that holds the DVD structure.
TEST_F(BatchModeTest, TwoClipsBecomeADvdImageWithItsChapters) {
    ASSERT_EQ(Run({"--batch", "--profile=disc-dvdimg", "--output", out.path(), "--disc-label",
                   "Holiday", "--dvd-chapter", "No Split Chapter", Clip("a.avi"), Clip("b.avi")}),
              0)
        << Err();
    const std::string videoTs = out / "Holiday/VIDEO_TS/";
    EXPECT_TRUE(fs::is_directory(out / "Holiday/AUDIO_TS"));
    // One entry per title with its number of chapters: two clips without chapter splitting give
    // two titles of one chapter each.
    EXPECT_EQ(DvdTitleChapters(videoTs), (std::vector<int>{1, 1})) << Out();  // a title a clip
    EXPECT_FALSE(fs::exists(out / "__tempFolder__"));
    EXPECT_EQ(Err(), "Mission accomplished!\n");
}

// Two conversions into one folder shared its temp folder and deleted each other's pieces: while
// another conversion holds the folder the run refuses to start and touches none of its pieces.
TEST_F(BatchModeTest, ATempFolderInUseByAnotherConversionIsRefused) {
    const std::vector<std::string> args = {"--batch",    "--profile=disc-dvdimg", "--output",
                                           out.path(),   "--disc-label",          "Holiday",
                                           Clip("a.avi")};
    const std::string temp = out / "__tempFolder__/";
    fs::create_directory(temp);
    WriteFile(temp + "001.vob", "the other conversion's piece");
    FolderLock other;
    ASSERT_EQ(other.Acquire(out.path()), FolderLock::Result::Acquired);
    EXPECT_EQ(Run(args), 1) << Err();
    EXPECT_NE(Err().find("Another conversion is using the temp folder:\n\n" + temp + "\n"),
              std::string::npos)
        << Err();
    EXPECT_EQ(ReadFile(temp + "001.vob"), "the other conversion's piece");
    EXPECT_FALSE(fs::exists(out / "Holiday"));

    // Once the other conversion is over, the same run goes ahead.
    fs::remove_all(temp);
    other.Release();
    EXPECT_EQ(Run(args), 0) << Err();
    EXPECT_TRUE(fs::is_directory(out / "Holiday/VIDEO_TS"));
    EXPECT_FALSE(fs::exists(temp));
}

TEST_F(BatchModeTest, TheJoinerEditionJoinsTheClipsIntoOneFile) {
    MakeJoinerEdition();
    // The clips are given out of alphabetical order, so an output called b.mp4 shows that the
    // first argument names it and not the first in sorted order.
    ASSERT_EQ(Run({"--batch", "--profile", "generic-mp4h264", "--output", out.path(), Clip("b.avi"),
                   Clip("a.avi"), Clip("c.avi")}),
              0)
        << Err();
    const MediaFacts joined = Probe(out / "b.mp4");  // named after the first
    EXPECT_EQ(joined.videoCodec, "h264");
    // Three clips of 2 seconds each, in one file.
    EXPECT_NEAR(joined.duration, 6.0, 0.3);
    // Counts the folder's entries: the joined file must be alone, with no single conversions or
    // working files beside it.
    EXPECT_EQ(std::distance(fs::directory_iterator(out.path()), fs::directory_iterator()), 1);
}

// One file at a time, so that the second is still waiting when the first is stopped.
TEST_F(BatchModeTest, CtrlCStopsTheRunAndLeavesNothingBehind) {
    const pid_t pid = Start({"--batch", "--jobs", "1", "--profile", "generic-mp4h264", "--output",
                             out.path(), Clip("long.avi"), Clip("a.avi")});
    ASSERT_TRUE(WaitForConversion()) << Err();
    ::kill(pid, SIGINT);
    const std::optional<int> code = WaitForExit(pid, 30s);
    if (!code) {
        KillProgram(pid);
    }
    EXPECT_EQ(code, 130) << Err();
    EXPECT_NE(Out().find(Clip("long.avi") + ": Abortive\n"), std::string::npos) << Out();
    EXPECT_EQ(Out().find(Clip("a.avi")), std::string::npos);  // the next file never started
    EXPECT_NE(Err().find("Aborted by user!"), std::string::npos);
    EXPECT_TRUE(fs::is_empty(out.path())) << "partial output left";
    EXPECT_TRUE(ProcessesMentioning(program.path()).empty());
}

// An engine that cannot answer (it and its FFmpeg stopped by a signal): a second Ctrl+C ends it
// at once, without the grace period a first one gives it.
TEST_F(BatchModeTest, ASecondCtrlCEndsAFrozenEngineAtOnce) {
    const pid_t pid = Start(
        {"--batch", "--profile", "generic-mp4h264", "--output", out.path(), Clip("long.avi")});
    ASSERT_TRUE(WaitForConversion()) << Err();
    std::vector<int> frozen = ProcessesMentioning(program / "rav");
    for (const int encoder : ProcessesMentioning(out.path())) {
        if (encoder != pid) {  // the converter names the folder too
            frozen.push_back(encoder);
        }
    }
    ASSERT_GE(frozen.size(), 2u);
    for (const int p : frozen) {
        ::kill(p, SIGSTOP);
    }
    const auto stopped = std::chrono::steady_clock::now();
    ::kill(pid, SIGINT);
    std::this_thread::sleep_for(200ms);
    ::kill(pid, SIGINT);
    const std::optional<int> code = WaitForExit(pid, 30s);
    if (!code) {
        KillProgram(pid);
    }
    EXPECT_EQ(code, 130) << Err();
    EXPECT_LT(std::chrono::steady_clock::now() - stopped, 3s);
    EXPECT_NE(Out().find(Clip("long.avi") + ": Abortive\n"), std::string::npos) << Out();
    const auto gone = std::chrono::steady_clock::now() + 5s;
    while (!ProcessesMentioning(program.path()).empty() &&
           std::chrono::steady_clock::now() < gone) {
        std::this_thread::sleep_for(20ms);
    }
    EXPECT_TRUE(ProcessesMentioning(program.path()).empty());
    EXPECT_TRUE(fs::is_empty(out.path())) << "partial output left";
    for (const int p : frozen) {
        ::kill(p, SIGKILL);
    }
}

// However the program dies, the engine it started stops and removes what it had written.
TEST_F(BatchModeTest, AKilledProgramLeavesNoEngineWorkingOn) {
    const pid_t pid = Start(
        {"--batch", "--profile", "generic-mp4h264", "--output", out.path(), Clip("long.avi")});
    ASSERT_TRUE(WaitForConversion()) << Err();
    ::kill(pid, SIGKILL);
    WaitForExit(pid, 10s);
    const auto gone = std::chrono::steady_clock::now() + 10s;
    while (!ProcessesMentioning(program.path()).empty() &&
           std::chrono::steady_clock::now() < gone) {
        std::this_thread::sleep_for(20ms);
    }
    EXPECT_TRUE(ProcessesMentioning(program.path()).empty());
    EXPECT_TRUE(fs::is_empty(out.path())) << "partial output left";
}

// A coordinator that dies while it holds its runs paused for the CPU limit leaves none of them
// stopped for good: each worker resumes its tools, which stop and remove what they had written.
TEST_F(BatchModeTest, ACoordinatorKilledDuringAPauseLeavesNoRunStopped) {
    WriteFile(program / "ruroroze.dll", "[main]\nCPUUsage=2\n");  // 70 %
    const TempDir more;
    std::vector<std::string> args{"--batch",         "--jobs",   "2",       "--profile",
                                  "generic-mp4h264", "--output", out.path()};
    for (const char* name : {"long1.avi", "long2.avi"}) {
        fs::copy_file(Clip("long.avi"), more / name);
        args.push_back(more / name);
    }
    const pid_t pid = Start(args);
    ASSERT_TRUE(WaitForConversion()) << Err();
    std::vector<ProcessEntry> run;
    const auto paused = [&run] {
        return std::any_of(run.begin(), run.end(), [](const ProcessEntry& p) {
            return p.state == 'T' && p.name != "converter";
        });
    };
    const auto end = std::chrono::steady_clock::now() + 30s;
    while (!paused() && std::chrono::steady_clock::now() < end) {
        std::this_thread::sleep_for(5ms);
        run = DescendantsOf(pid);
    }
    ASSERT_TRUE(paused()) << Describe(run);
    ::kill(pid, SIGKILL);
    WaitForExit(pid, 10s);
    const std::vector<ProcessEntry> left = Survivors(run, 20000);
    EXPECT_TRUE(left.empty()) << Describe(left);
    for (const ProcessEntry& p : left) {
        ::kill(p.pid, SIGKILL);  // stopped ones would wait for ever
    }
    EXPECT_TRUE(fs::is_empty(out.path())) << "partial output left";
}

// Exit code 2 stands for a command line that is refused as such, 1 for a request that was
// understood but could not be carried out in full.
TEST_F(BatchModeTest, BadUsageAndFailuresEndWithTheirCodeAndReason) {
    // The name looks like a video, so the file is refused for its content and not for its
    // extension.
    WriteFile(temp / "notes.avi", "not a video");
    struct Case {
        std::vector<std::string> args;
        int code;
        std::string reason;
    };
    // Each reason is only a part of the expected message. Two examples: --start 5 leaves nothing
    // of a clip that lasts 2 seconds, and /dev/zero exists but is a device, not a regular file.
    // The last case has to stay in the table, because the check after the loop looks for the b.mp4
    // it makes.
    const Case cases[] = {
        {{"--batch", "--colour", "red", Clip("a.avi")}, 2, "unknown option --colour"},
        {{"--batch"}, 2, "no source files"},
        {{"--batch", "--profile", "no-such", Clip("a.avi")}, 2, "no profile is named"},
        {{"--batch", "--profile", "generic-mp4", "--tv-type", "PAL", Clip("a.avi")},
         2,
         "--tv-type applies to disc profiles only"},
        {{"--batch", "--subtitle-size", "Big", Clip("a.avi")}, 2, "need --subtitle"},
        {{"--batch", "--subtitle", temp / "none.srt", Clip("a.avi")}, 2, "--subtitle: no file"},
        {{"--batch", "--subtitle", temp.path(), Clip("a.avi")}, 2, "is a folder"},
        {{"--batch", "--subtitle", "/dev/zero", Clip("a.avi")}, 2, "is not a regular file"},
        {{"--batch", "--profile", "generic-mp4", "--start", "5", Clip("a.avi")},
         1,
         "nothing of it lies between --start and --end (it lasts 00:00:02)"},
        {{"--batch", "--profile", "disc-dvdimg", "--disc-label", "a:b", Clip("a.avi")},
         1,
         "NOT allowed in Disc Label"},
        {{"--batch", "--profile", "generic-mp4", "--output", out.path(), temp / "notes.avi",
          Clip("b.avi")},
         1,
         "notes.avi"},
    };
    for (const Case& c : cases) {
        const int code = Run(c.args);
        EXPECT_EQ(code, c.code) << c.reason << "\n" << Err();
        EXPECT_NE(Err().find(c.reason), std::string::npos) << Err();
    }
    // The refused file does not stop the others.
    EXPECT_TRUE(fs::exists(out / "b.mp4"));
}

// A database replaced by a folder threw, a pipe hung in open(), a link to /dev/zero grew until
// memory ran out, and garbage listed garbage with exit 0: each is refused, naming the file.
TEST_F(BatchModeTest, ABadProfileDatabaseIsRefusedWithItsName) {
    const std::string db = program / "dsp_data.dll";
    std::string garbage;
    for (int i = 0; i < 4000; ++i) {
        // Gives the same bytes on every run: i = 1 gives 7919 >> 3 = 989, cut to the byte 0xDD,
        // and i = 2 gives 1979, cut to 0xBB. The largest product is about 31.7 million, well
        // within an int.
        garbage += static_cast<char>((i * 7919) >> 3);
    }
    // Each shape puts something else at the database's path. The functions capture db and garbage
    // by reference, so both must outlive the table. An ASSERT inside one of them leaves only that
    // function, not the test.
    const struct {
        const char* what;
        std::function<void()> make;
        const char* reason;
    } shapes[] = {
        {"a folder", [&] { fs::create_directory(db); }, "is a folder"},
        {"a pipe", [&] { ASSERT_EQ(::mkfifo(db.c_str(), 0600), 0); }, "is not a regular file"},
        {"/dev/zero", [&] { fs::create_symlink("/dev/zero", db); }, "is not a regular file"},
        {"garbage", [&] { WriteFile(db, garbage); }, "holds no usable profile"},
    };
    for (const auto& shape : shapes) {
        // Whatever the previous shape left must go first: mkfifo and create_symlink fail on an
        // existing path, and writing the garbage would go through the link into /dev/zero.
        // remove_all takes folders as well, and removes a link without touching its target.
        fs::remove_all(db);
        shape.make();
        // Both ways of reading the database are tried, listing and converting, as each must refuse
        // it with the same code and message.
        for (const std::vector<std::string>& args :
             {std::vector<std::string>{"--list-profiles"},
              std::vector<std::string>{"--batch", "--output", out.path(), Clip("a.avi")}}) {
            EXPECT_EQ(Run(args), 1) << shape.what << " " << args[0] << "\n" << Err();
            EXPECT_NE(Err().find(db + ": " + shape.reason), std::string::npos)
                << shape.what << " " << args[0] << "\n"
                << Err();
            // A script that reads the list must not receive half of one before the error.
            if (args[0] == "--list-profiles") {
                EXPECT_EQ(Out(), "") << shape.what;
            }
        }
    }
}

// The engine block cannot be made (its name taken by a folder, as a read-only or full /dev/shm
// refuses it): the batch says so with the cause.
TEST_F(BatchModeTest, AnEngineBlockThatCannotBeMadeIsToldWithItsCause) {
    std::string blockName = appName;
    std::replace(blockName.begin(), blockName.end(), ' ', '_');
    const char* const xdg = std::getenv("XDG_RUNTIME_DIR");
    const std::optional<std::string> before = xdg ? std::optional<std::string>(xdg) : std::nullopt;
    ::setenv("XDG_RUNTIME_DIR", runtime.path().c_str(), 1);
    // The run's block is named after its process id: a shell takes the name first, then becomes
    // the batch run under the same id.
    const std::string prefix = SharedMemory::SystemName(blockName + "%batch");
    before ? ::setenv("XDG_RUNTIME_DIR", before->c_str(), 1) : ::unsetenv("XDG_RUNTIME_DIR");
    const pid_t pid =
        StartProgram({"/bin/sh", "-c", "mkdir \"/dev/shm$0$$\" || exit 99; exec \"$@\"", prefix,
                      program / "converter", "--batch", "--output", out.path(), Clip("a.avi")},
                     Environment(), temp / "stdout", temp / "stderr");
    ASSERT_GT(pid, 0);
    const std::optional<int> code = WaitForExit(pid, 120s);
    const std::string name = prefix + std::to_string(pid);
    fs::remove("/dev/shm" + name);
    ASSERT_TRUE(code.has_value());
    EXPECT_EQ(*code, 1) << Err();
    EXPECT_NE(Err().find("cannot create the engine block " + name + ": File exists"),
              std::string::npos)
        << Err();
    EXPECT_EQ(Err().find("Fail to get output format settings"), std::string::npos) << Err();
}

// A file the engine fails on is named with its result, and the engine's reason follows on the
// error output; the other files go on.
TEST_F(BatchModeTest, AFailedFileIsFollowedByTheEnginesReason) {
    // Subtitles need the program's font table.
    fs::copy(std::string(std::getenv("PROGRAM_DIR")) + "/fonts", program / "fonts",
             fs::copy_options::recursive | fs::copy_options::copy_symlinks);
    // The file exists and is a regular one, so it passes the check of the options, which would end
    // with 2. Only FFmpeg finds that it holds no subtitles, and the run ends with 1.
    WriteFile(temp / "noise.srt", std::string(3000, '\x9c'));
    ASSERT_EQ(Run({"--batch", "--profile", "generic-mp4", "--output", out.path(), "--subtitle",
                   temp / "noise.srt", Clip("a.avi")}),
              1)
        << Err();
    EXPECT_NE(Out().find(Clip("a.avi") + ": Fail\n"), std::string::npos) << Out();
    const std::string err = Err();
    const std::size_t reason = err.find("  ffmpeg failed (exit code ");
    ASSERT_NE(reason, std::string::npos) << err;
    // Cuts out the one line that begins at the reason. Without a line break after it the count
    // becomes huge, and substr then stops at the end of the text.
    const std::string line = err.substr(reason, err.find('\n', reason) - reason);
    EXPECT_NE(line.find("subtitle"), std::string::npos) << line;  // FFmpeg names the fault
    EXPECT_TRUE(fs::is_empty(out.path()));
}

TEST_F(BatchModeTest, ProfilesAreListedWithoutADisplay) {
    ASSERT_EQ(Run({"--list-profiles"}), 0) << Err();
    const std::string list = Out();
    // Searching backwards from position 0 can match only at the very start, so this checks that
    // the list begins with this line.
    EXPECT_EQ(list.rfind("generic-avi\tAVI - DivX/XviD MPEG-4 Video (*.avi)\tGeneric\n", 0), 0u);
    EXPECT_NE(list.find("\ndisc-dvdimg\tDVD Image - NTSC/PAL (VIDEO_TS folder)\tVCD SVCD DVD\n"),
              std::string::npos);
    std::istringstream lines(list);
    for (std::string line; std::getline(lines, line);) {
        // Two tabs make three fields, short name, description and group, which scripts can split
        // on.
        EXPECT_EQ(std::count(line.begin(), line.end(), '\t'), 2) << line;
    }
}

TEST_F(BatchModeTest, DefaultsComeFromTheSettingsFileWhichStaysAsItWas) {
    ASSERT_EQ(Run({"--list-profiles"}), 0);
    std::istringstream lines(Out());
    std::string line;
    int h264 = 0;
    // Counts the lines before the wanted profile, which gives its index from zero: as the fourth
    // line it would have 3. The settings file refers to the format by this index, so it is looked
    // up instead of being written down here.
    while (std::getline(lines, line) && line.rfind("generic-mp4h264\t", 0) != 0) {
        ++h264;
    }
    const std::string settings = "[main]\nOutputFolder=" + out.path() +
                                 "\nOutputFormat=" + std::to_string(h264) +
                                 "\n[MP4 - H.264 Video (*.mp4)]\nvideo_size=3\n";
    WriteFile(program / "ruroroze.dll", settings);
    // Neither profile nor output folder is given, so a.mp4 in the output folder can only come from
    // the settings file.
    ASSERT_EQ(Run({"--batch", Clip("a.avi")}), 0) << Err();
    EXPECT_EQ(Probe(out / "a.mp4").videoCodec, "h264");
    // An option wins for this run only.
    ASSERT_EQ(Run({"--batch", "--profile", "generic-avi", Clip("a.avi")}), 0) << Err();
    EXPECT_EQ(Probe(out / "a.avi").videoCodec, "mpeg4");
    // Compared byte for byte after both runs, so even a rewrite with the same meaning would fail.
    EXPECT_EQ(ReadFile(program / "ruroroze.dll"), settings);
}

// The window holds the single-instance lock and its block; a batch beside it uses neither.
TEST_F(BatchModeTest, ABatchRunsBesideTheWindowWithABlockOfItsOwn) {
    ::setenv("XDG_RUNTIME_DIR", runtime.path().c_str(), 1);
    // Stays in scope until the test ends, so the lock is held for the whole batch. It is taken in
    // the test process, with the runtime folder that the batch gets too; otherwise the two would
    // not compete for the same lock.
    InstanceLock held;
    ASSERT_EQ(held.Acquire(appName), InstanceLock::Result::Acquired);
    SharedMemory windowBlock;
    ASSERT_EQ(windowBlock.Create(MakeBlockName(appName), 0), 1);
    auto* bytes = static_cast<unsigned char*>(windowBlock.Data());
    // A known pattern in every byte: if the batch wrote to the window's block, the count after the
    // run would fall short of its size.
    std::fill(bytes, bytes + windowBlock.size(), 0xA5);
    EXPECT_EQ(Run({"--batch", "--profile", "generic-mp4", "--output", out.path(), Clip("a.avi")}),
              0)
        << Err();
    EXPECT_TRUE(fs::exists(out / "a.mp4"));
    EXPECT_EQ(std::count(bytes, bytes + windowBlock.size(), 0xA5), windowBlock.size());
}

// GNU conventions, without a display: what goes to which stream, and the exit code.
TEST_F(BatchModeTest, CommandLineConventions) {
    struct Case {
        std::vector<std::string> args;
        int code;
        std::string out, err;  // a part of each; an empty one must stay empty
    };
    const std::string hint = "Try 'converter --help' for more information.\n";
    // Help and version end with 0 even when sources are given, and --batch selects a help text of
    // its own. Errors of usage end with 2 and, for unknown options, with the hint; sources or
    // fonts that cannot be used end with 1.
    const Case cases[] = {
        {{"--help"}, 0, "Usage: converter [FILE...]", ""},
        {{"-h"}, 0, "Usage: converter [FILE...]", ""},
        {{"--version"}, 0, "converter ", ""},
        {{"-V"}, 0, "converter ", ""},
        {{"--batch", "--help"}, 0, "Usage: converter --batch", ""},
        {{"--batch", "-h", Clip("a.avi")}, 0, "Usage: converter --batch", ""},
        {{"--batch", "--version"}, 0, "converter ", ""},
        {{"--bogus"}, 2, "", "converter: unknown option --bogus\n" + hint},
        {{"--batch", "-Z", Clip("a.avi")}, 2, "", "unknown option -Z\n" + hint},
        {{"--batch", "--output", "", Clip("a.avi")}, 2, "", "--output needs a value"},
        {{"--batch", "--output", out.path(), ""}, 2, "", "a source file name is empty"},
        {{"--batch", "--subtitle", "", Clip("a.avi")}, 2, "", "--subtitle needs a value"},
        {{"--batch", "--files-from", temp / "no-list"}, 2, "", "--files-from: "},
        {{"--batch", "--output", out.path(), temp / "none.avi"},
         1,
         "",
         temp / "none.avi: No such file or directory\n"},
        {{"--batch", "--output", out.path(), "-"}, 1, "", "standard input cannot be a source"},
        // This program folder has no fonts: the message says which and where.
        {{"--batch", "--subtitle", temp / "s.srt", "--subtitle-charset",
          "Japanese (SHIFTJIS_CHARSET)", Clip("a.avi")},
         1,
         "",
         "no font for the \"Japanese (SHIFTJIS_CHARSET)\" subtitle charset: MSMINCHO.TTC, "
         "MSGOTHIC.TTC in " +
             program / "fonts/"},
    };
    // The table holds only the path, so the file can be written after it, but it must exist before
    // the loop: the last case is about the font, not about a missing subtitle file.
    WriteFile(temp / "s.srt", "1\n00:00:00,000 --> 00:00:01,000\nHello\n");
    for (const Case& c : cases) {
        const int code = Run(c.args);
        const std::string what = c.args.back();
        EXPECT_EQ(code, c.code) << what << "\n" << Err();
        // An empty expectation means different things for the two streams: here no usage text may
        // appear, while the error output below must be wholly empty.
        if (c.out.empty()) {
            EXPECT_EQ(Out().find("Usage"), std::string::npos) << what << "\n" << Out();
        } else {
            EXPECT_NE(Out().find(c.out), std::string::npos) << what << "\n" << Out();
        }
        if (c.err.empty()) {
            EXPECT_EQ(Err(), "") << what;
        } else {
            EXPECT_NE(Err().find(c.err), std::string::npos) << what << "\n" << Err();
        }
        // No internal names of the program's own files.
        EXPECT_EQ(Err().find(".tvk"), std::string::npos) << Err();
    }
}

// A folder is read as Add Folder reads it, a list comes from standard input, and every finished
// file is a JSON object.
TEST_F(BatchModeTest, FoldersAndListsOfPathsAsSourcesWithJsonResults) {
    const TempDir folder;
    fs::create_directory(folder / "deeper");
    fs::copy_file(Clip("a.avi"), folder / "A.AVI");
    fs::copy_file(Clip("b.avi"), folder / "deeper/b.avi");
    WriteFile(folder / "notes.txt", "not a video");
    WriteFile(temp / "list", Clip("c.avi") + std::string(1, '\0') + temp / "gone.avi");
    const pid_t pid =
        StartProgram({program / "converter", "--batch", "--json", "--profile", "generic-mp4",
                      "--output", out.path(), "-r", folder.path(), "--files-from", "-", "-0"},
                     Environment(), temp / "stdout", temp / "stderr", temp / "list");
    EXPECT_EQ(WaitForExit(pid, 120s), 1) << Err();  // one was refused
    std::vector<nlohmann::json> results;
    std::istringstream lines(Out());
    for (std::string line; std::getline(lines, line);) {
        results.push_back(nlohmann::json::parse(line));  // nothing but JSON
    }
    ASSERT_EQ(results.size(), 4u) << Out();
    // A refusal is known, and told, before the conversions.
    EXPECT_EQ(results[0]["source"], temp / "gone.avi");
    EXPECT_EQ(results[0]["status"], "refused");
    EXPECT_EQ(results[0]["reason"], "No such file or directory");
    EXPECT_EQ(results[1]["source"], folder / "A.AVI");
    EXPECT_EQ(results[1]["status"], "OK");
    EXPECT_EQ(results[1]["output"], out / "A.mp4");
    EXPECT_EQ(results[2]["source"], folder / "deeper/b.avi");
    EXPECT_EQ(results[3]["source"], Clip("c.avi"));
    for (const char* name : {"A.mp4", "b.mp4", "c.mp4"}) {
        EXPECT_TRUE(fs::exists(out / name)) << name;
    }
}

TEST_F(BatchModeTest, TheProfilesAsJson) {
    ASSERT_EQ(Run({"--list-profiles", "--json"}), 0) << Err();
    const auto profiles = nlohmann::json::parse(Out());
    // Must stop the test on failure, because the checks below read the first element.
    ASSERT_GT(profiles.size(), 10u);
    EXPECT_EQ(profiles[0]["shortName"], "generic-avi");
    EXPECT_EQ(profiles[0]["group"], "Generic");
    EXPECT_FALSE(profiles[0]["videoCodecs"].empty());
    EXPECT_FALSE(profiles[0]["sizes"].empty());
    EXPECT_FALSE(profiles[0]["sampleRates"].empty());
}

// The result lines ("<source>: <status>") and the summary's counts, in order.
std::vector<std::string> ResultLines(const std::string& out) {
    std::vector<std::string> lines;
    std::istringstream in(out);
    for (std::string line; std::getline(in, line);) {
        if (line.find(": OK") != std::string::npos || line.find(": Fail") != std::string::npos ||
            line.find(": Abortive") != std::string::npos) {
            lines.push_back(line);
        } else if (line.find(" OK, ") != std::string::npos) {
            lines.push_back(line.substr(0, line.find(", in ")));
        }
    }
    return lines;
}

TEST_F(BatchModeTest, ManyAtOnceGiveTheFilesAndLinesOfOneAtATime) {
    const TempDir more;
    std::vector<std::string> args = {"--batch", "--profile", "generic-mp4", "--output"};
    std::vector<std::string> sources = {Clip("a.avi"), Clip("b.avi"), Clip("c.avi")};
    for (const char* name : {"d.avi", "e.avi"}) {
        fs::copy_file(Clip("b.avi"), more / name);
        sources.push_back(more / name);
    }
    const TempDir one;
    std::vector<std::string> sequential = args;
    sequential.insert(sequential.end(), {one.path(), "--jobs", "1"});
    sequential.insert(sequential.end(), sources.begin(), sources.end());
    ASSERT_EQ(Run(sequential), 0) << Err();
    const std::vector<std::string> lines = ResultLines(Out());
    std::vector<std::string> parallel = args;
    parallel.insert(parallel.end(), {out.path(), "--jobs", "3"});
    parallel.insert(parallel.end(), sources.begin(), sources.end());
    ASSERT_EQ(Run(parallel), 0) << Err();
    EXPECT_EQ(ResultLines(Out()), lines) << Out();
    ASSERT_EQ(lines.size(), 6u);
    EXPECT_EQ(lines.back(), "5 OK, 0 failed");
    EXPECT_NE(Out().find("[5/5] "), std::string::npos) << Out();
    EXPECT_NE(Out().find("Elapsed Time:00:00:0"), std::string::npos) << Out();
    EXPECT_EQ(Err(), "Mission accomplished!\n");  // once for the batch
    for (const char* name : {"a", "b", "c", "d", "e"}) {
        const std::string file = std::string(name) + ".mp4";
        const MediaFacts f = Probe(out / file), g = Probe(one / file);
        EXPECT_EQ(f.videoCodec, g.videoCodec) << name;
        EXPECT_EQ(f.width, g.width) << name;
        EXPECT_NEAR(f.duration, g.duration, 0.05) << name;
    }
    EXPECT_EQ(std::distance(fs::directory_iterator(out.path()), fs::directory_iterator()), 5);
}

// Two runs at once that would both write clip.mp4: each keeps its file, and the result names it.
TEST_F(BatchModeTest, TwoSourcesOfOneNameAtOnceEndAsTwoFiles) {
    const TempDir x, y;
    fs::copy_file(Clip("a.avi"), x / "clip.avi");
    fs::copy_file(Clip("b.avi"), y / "clip.avi");
    ASSERT_EQ(Run({"--batch", "--json", "--jobs", "2", "--profile", "generic-mp4", "--output",
                   out.path(), x / "clip.avi", y / "clip.avi"}),
              0)
        << Err();
    std::vector<nlohmann::json> results;
    std::istringstream lines(Out());
    for (std::string line; std::getline(lines, line);) {
        results.push_back(nlohmann::json::parse(line));
    }
    ASSERT_EQ(results.size(), 2u) << Out();
    EXPECT_EQ(results[0]["source"], x / "clip.avi");
    EXPECT_EQ(results[1]["source"], y / "clip.avi");
    std::set<std::string> outputs;
    for (const nlohmann::json& r : results) {
        EXPECT_EQ(r["status"], "OK");
        outputs.insert(r["output"].get<std::string>());
    }
    EXPECT_EQ(outputs, (std::set<std::string>{out / "clip.mp4", out / "clip_1.mp4"}));
    for (const std::string& file : outputs) {
        EXPECT_NEAR(Probe(file).duration, 2.0, 0.2) << file;
    }
    EXPECT_EQ(std::distance(fs::directory_iterator(out.path()), fs::directory_iterator()), 2);
}

TEST_F(BatchModeTest, ABadSourceAmongManyAtOnceFailsTheBatchAlone) {
    WriteFile(temp / "notes.avi", "not a video");
    ASSERT_EQ(Run({"--batch", "--jobs", "3", "--profile", "generic-mp4", "--output", out.path(),
                   Clip("a.avi"), temp / "notes.avi", Clip("b.avi"), Clip("c.avi")}),
              1)
        << Err();
    EXPECT_EQ(ResultLines(Out()),
              (std::vector<std::string>{Clip("a.avi") + ": OK", Clip("b.avi") + ": OK",
                                        Clip("c.avi") + ": OK", "3 OK, 0 failed, 1 refused"}))
        << Out();
    EXPECT_NE(Err().find("notes.avi"), std::string::npos) << Err();
    for (const char* name : {"a.mp4", "b.mp4", "c.mp4"}) {
        EXPECT_TRUE(fs::exists(out / name)) << name;
    }
}

// A disc image's pieces convert at once and the image is authored from them in list order: the
// very image one file at a time gives.
TEST_F(BatchModeTest, ADiscImageFromPiecesMadeAtOnceIsTheImageOfOneAtATime) {
    const TempDir more;
    ASSERT_TRUE(MakeClip(more / "five.avi",
                         {.seconds = 5, .extra = {"-c:v", "mpeg4", "-c:a", "libmp3lame"}}));
    const std::vector<std::string> sources = {Clip("a.avi"), more / "five.avi", Clip("b.avi")};
    const struct {
        const char* profile;
        std::vector<std::string> files;  // of the image, below its label's folder
    } discs[] = {
        {"disc-dvdimg",
         {"VIDEO_TS/VIDEO_TS.IFO", "VIDEO_TS/VTS_01_0.IFO", "VIDEO_TS/VTS_01_1.VOB"}},
        {"disc-vcdimg", {"VideoCD.bin", "VideoCD.cue"}},
    };
    for (const auto& disc : discs) {
        const TempDir one, many;
        for (const auto& [jobs, folder] : {std::pair{"1", &one}, std::pair{"3", &many}}) {
            std::vector<std::string> args = {"--batch",       "--jobs",          jobs,
                                             "--profile",     disc.profile,      "--output",
                                             folder->path(),  "--disc-label",    "Three",
                                             "--dvd-chapter", "No Split Chapter"};
            if (std::string(disc.profile) != "disc-dvdimg") {
                args.resize(args.size() - 2);
            }
            args.insert(args.end(), sources.begin(), sources.end());
            ASSERT_EQ(Run(args), 0) << disc.profile << " " << jobs << "\n" << Err();
            EXPECT_EQ(Err(), "Mission accomplished!\n") << disc.profile << " " << jobs;
            EXPECT_NE(Out().find("[3/3] " + Clip("b.avi")), std::string::npos) << Out();
            EXPECT_FALSE(fs::exists(*folder / "__tempFolder__")) << disc.profile;
        }
        for (const std::string& file : disc.files) {
            const std::string image = ReadFile(one / "Three/" + file);
            EXPECT_FALSE(image.empty()) << disc.profile << " " << file;
            EXPECT_TRUE(image == ReadFile(many / "Three/" + file)) << disc.profile << " " << file;
        }
    }
}

// The joiner edition's pieces convert at once and are joined in list order: the very file one
// at a time gives.
TEST_F(BatchModeTest, AJoinOfPiecesMadeAtOnceIsTheJoinOfOneAtATime) {
    MakeJoinerEdition();
    const TempDir one;
    for (const auto& [jobs, folder] : {std::pair{"1", one.path()}, std::pair{"3", out.path()}}) {
        ASSERT_EQ(Run({"--batch", "--jobs", jobs, "--profile", "generic-mp4h264", "--output",
                       folder, Clip("b.avi"), Clip("long.avi"), Clip("a.avi")}),
                  0)
            << jobs << "\n"
            << Err();
        EXPECT_EQ(Err(), "Mission accomplished!\n") << jobs;
        EXPECT_NE(Out().find(Clip("a.avi") + ": OK\n"), std::string::npos) << Out();
    }
    const std::string joined = ReadFile(out / "b.mp4");
    EXPECT_FALSE(joined.empty());
    EXPECT_TRUE(joined == ReadFile(one / "b.mp4"));
    EXPECT_NEAR(Probe(out / "b.mp4").duration, 44.0, 0.5);
    EXPECT_EQ(std::distance(fs::directory_iterator(out.path()), fs::directory_iterator()), 1);
}

// Ctrl+C while a disc's pieces convert at once: nothing is authored and nothing stays, neither
// pieces nor the temp folder.
TEST_F(BatchModeTest, CtrlCAmongADiscsPiecesLeavesNothingBehind) {
    const TempDir more;
    fs::copy_file(Clip("long.avi"), more / "long2.avi");
    const pid_t pid =
        Start({"--batch", "--jobs", "2", "--profile", "disc-dvdimg", "--disc-label", "Stopped",
               "--output", out.path(), Clip("long.avi"), more / "long2.avi"});
    ASSERT_TRUE(WaitForConversion()) << Err();
    ::kill(pid, SIGINT);
    const std::optional<int> code = WaitForExit(pid, 30s);
    if (!code) {
        KillProgram(pid);
    }
    EXPECT_EQ(code, 130) << Err();
    EXPECT_NE(Out().find(Clip("long.avi") + ": Abortive\n"), std::string::npos) << Out();
    EXPECT_EQ(Out().find("Checking VOB files"), std::string::npos) << Out();  // not authored
    const std::string err = Err();
    const std::size_t aborted = err.find("Aborted by user!");
    EXPECT_NE(aborted, std::string::npos) << err;
    EXPECT_EQ(err.find("Aborted by user!", aborted + 1), std::string::npos) << err;
    EXPECT_TRUE(fs::is_empty(out.path())) << "left behind";
}

// Ctrl+C, or a stop signal to the coordinator alone, stops every run at once; the one still
// waiting never starts, and nothing half-written stays.
TEST_F(BatchModeTest, AStopEndsEveryRunAtOnceAndLeavesNothingBehind) {
    const TempDir more;
    std::vector<std::string> longs;
    for (const char* name : {"long1.avi", "long2.avi", "long3.avi"}) {
        fs::copy_file(Clip("long.avi"), more / name);
        longs.push_back(more / name);
    }
    for (const int signal : {SIGINT, SIGTERM}) {
        fs::remove_all(out.path());
        fs::create_directory(out.path());
        const pid_t pid =
            Start({"--batch", "--jobs", "3", "--profile", "generic-mp4h264", "--output", out.path(),
                   longs[0], longs[1], longs[2], Clip("a.avi")});
        ASSERT_TRUE(WaitForConversion()) << Err();
        std::this_thread::sleep_for(300ms);  // every run under way
        ::kill(pid, signal);
        const std::optional<int> code = WaitForExit(pid, 30s);
        if (!code) {
            KillProgram(pid);
        }
        EXPECT_EQ(code, 130) << signal << "\n" << Err();
        EXPECT_EQ(Out().find(Clip("a.avi")), std::string::npos) << Out();  // never started
        EXPECT_NE(Out().find(", 1 not converted, stopped after "), std::string::npos) << Out();
        const std::string err = Err();
        const std::size_t aborted = err.find("Aborted by user!");
        EXPECT_NE(aborted, std::string::npos) << err;
        EXPECT_EQ(err.find("Aborted by user!", aborted + 1), std::string::npos) << err;  // once
        EXPECT_TRUE(fs::is_empty(out.path())) << signal << ": partial output left";
        const auto gone = std::chrono::steady_clock::now() + 5s;
        while (!ProcessesMentioning(program.path()).empty() &&
               std::chrono::steady_clock::now() < gone) {
            std::this_thread::sleep_for(20ms);
        }
        EXPECT_TRUE(ProcessesMentioning(program.path()).empty()) << signal;
    }
}

// On a terminal the progress of one file at a time is one line per file rewritten in place, with
// the batch's figures.
TEST_F(BatchModeTest, ATerminalSeesTheProgressLineRewrittenInPlace) {
    int status = 0;
    const std::string seen =
        RunOnTerminal({"--batch", "--jobs", "1", "--profile", "generic-mp4", "--output", out.path(),
                       Clip("a.avi"), Clip("long.avi")},
                      &status);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << seen;
    // Every progress line begins by going back and clearing; none ends in a line break.
    EXPECT_NE(seen.find("\r\x1b[Klong.avi  "), std::string::npos) << seen;
    EXPECT_NE(seen.find("x real time  00:00:0"), std::string::npos) << seen;
    EXPECT_NE(seen.find(" left  | file 2 of 2, "), std::string::npos) << seen;
    EXPECT_NE(seen.find(" %, about "), std::string::npos) << seen;
    EXPECT_NE(seen.find("\r\x1b[K" + Clip("long.avi") + ": OK\r\n"), std::string::npos) << seen;
    EXPECT_EQ(seen.find("Elapsed Time:"), std::string::npos) << seen;  // no plain lines
    std::istringstream lines(seen);
    int lineCount = 0;
    for (std::string line; std::getline(lines, line);) {
        ++lineCount;
        // The line never outgrows the terminal, or the rewriting would leave its start behind.
        std::size_t segment = line.rfind("\x1b[K");
        segment = segment == std::string::npos ? 0 : segment + 3;
        EXPECT_LT(line.size() - segment, 120u) << line;
    }
    // The two files' results, "Mission accomplished!" and the summary.
    EXPECT_EQ(lineCount, 4) << seen;
}

// Several at once on a terminal: a block rewritten in place, a line a running file and the batch's
// total below them, the results above it as one at a time prints them.
TEST_F(BatchModeTest, ATerminalSeesEveryRunningFileAndTheBatchTotal) {
    int status = 0;
    const std::string seen =
        RunOnTerminal({"--batch", "--jobs", "2", "--profile", "generic-mp4", "--output", out.path(),
                       Clip("a.avi"), Clip("long.avi")},
                      &status);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << seen;
    // The running files, the batch's line under them, all of it redrawn from its first line.
    EXPECT_NE(seen.find("long.avi  "), std::string::npos) << seen;
    EXPECT_NE(seen.find("\r\nbatch: 1 of 2 done, 1 running, "), std::string::npos) << seen;
    EXPECT_NE(seen.find("A\r\x1b[J"), std::string::npos) << seen;
    EXPECT_NE(seen.find("x real time  00:00:0"), std::string::npos) << seen;
    EXPECT_NE(seen.find("\r\x1b[J" + Clip("a.avi") + ": OK\r\n"), std::string::npos) << seen;
    EXPECT_NE(seen.find(Clip("long.avi") + ": OK\r\n"), std::string::npos) << seen;
    EXPECT_NE(seen.find("2 OK, 0 failed, in "), std::string::npos) << seen;
    EXPECT_EQ(seen.find("Elapsed Time:"), std::string::npos) << seen;  // no plain lines
    EXPECT_EQ(seen.find("[1/2]"), std::string::npos) << seen;
    for (const char* name : {"a.mp4", "long.mp4"}) {
        EXPECT_TRUE(fs::exists(out / name)) << name;
    }
}

}  // namespace
