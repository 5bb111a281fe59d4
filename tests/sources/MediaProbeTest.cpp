/*
 * Checks how a source file is identified by a short test encode, using a fake engine that is
 * steered through an environment variable. A test sets the engine's behaviour, makes a source file
 * and runs a probe; the engine fills the shared block, and an accepted file arrives as an item in
 * the fixture's list. Refusals arrive as messages in the fake prompter, and the engine's recorded
 * arguments show which input it was given. The block, the record file and the message list outlive
 * a single probe, so tests that loop over cases clear what they count.
 */
#include "sources/MediaProbe.h"

#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "engine/ArgumentText.h"
#include "engine/EngineBlock.h"
#include "engine/EngineRunner.h"
#include "platform/SharedMemory.h"
#include "support/FakePrompter.h"
#include "support/RecordedRuns.h"
#include "support/TempDir.h"

namespace {

constexpr const char* kAppTitle = "Converter";
constexpr const char* kEngineTitle = "converter-engine";

// lstat does not follow links, so even a dangling link counts as something left behind.
bool Exists(const std::string& path) {
    struct stat st {};
    return ::lstat(path.c_str(), &st) == 0;
}

// A source file of the size asked for, without writing its bytes.
void MakeSource(const std::string& path, off_t size) {
    WriteFile(path, "");
    // Growing the empty file gives it its size without writing data, so the 10 MiB source is
    // cheap. A failed ASSERT leaves only this helper, not the calling test.
    ASSERT_EQ(::truncate(path.c_str(), size), 0) << path;
}

struct CountingPump : EventPump {
    int pumps = 0;
    void PumpMessages() override { ++pumps; }
};

// The arguments of every run the fake engine recorded.
std::vector<std::vector<std::string>> Runs(const std::string& recordFile) {
    return RecordedRuns(recordFile);
}

// The full argument list of one identification run, without the program name. The input stands at
// index 4, which Inputs relies on.
std::vector<std::string> IdentifyArgv(const std::string& block, const std::string& input,
                                      const std::string& output) {
    return {"-sfm",
            block,
            "-endpos",
            "3",
            input,
            "-oac",
            "mp3lame",
            "-ovc",
            "lavc",
            "-of",
            "mpeg",
            "-lameopts",
            "abr:br=192:mode=0",
            "-lavcopts",
            "vcodec=mpeg1video:keyint=12",
            "-mpegopts",
            "format=mpeg1",
            "-ofps",
            "23.976025",
            "-o",
            output};
}

std::string WithPath(const std::string& before, const std::string& path, const std::string& after) {
    return before + path + after;
}

// Expected when the file is too small to be worth a run.
std::string Unsupported(const std::string& path) {
    return WithPath("    Fail in load the file:", path, "\n\n    Unsupported  file!\n");
}
// Expected for decode engine 0 once both the direct road and the script road have failed.
std::string Damaged(const std::string& path) {
    return WithPath("    Fail in load the file:", path,
                    "\n\n    Unsupported  file or the file is damaged!\n");
}
// Expected for decode engines 1 and 2, which try one road only, so the other may still work.
std::string ChangeEngine(const std::string& path) {
    return WithPath("    Fail in load the file:", path,
                    "\n\n    Please change the \"Video decode engine\" to try again.\n");
}

// The window's side of a probe: a real block and runner in a private runtime folder, the fake
// tool as the engine, told what to do through its environment.
class MediaProbeTest : public ::testing::Test {
protected:
    // The initialisers below run in declaration order: the temp folder and the record path are
    // derived from work, and the runner and script take members declared above them, so keep this
    // order.
    TempDir runtime;
    TempDir work;
    std::string blockName = "Probe_Test_" + std::to_string(::getpid());
    std::string tempFolder = work / "temp/";
    std::string record = work / "runs";
    std::string enginePath = FAKE_TOOL;
    SharedMemory memory;
    FakePrompter prompter;
    CountingPump pump;
    EngineRunner runner{prompter, pump, kEngineTitle};
    DecoderScript script{tempFolder, "https://shop.example/order?id=A1B2C3"};
    std::vector<SourceItem> added;
    EngineBlock* block = nullptr;

    void SetUp() override {
        ::setenv("XDG_RUNTIME_DIR", runtime.path().c_str(), 1);
        ASSERT_EQ(memory.Create(blockName, 0), 1);
        block = static_cast<EngineBlock*>(memory.Data());
        // create_directory returns false for a folder that already exists, so this also proves
        // that the temp folder starts out new.
        ASSERT_TRUE(std::filesystem::create_directory(tempFolder));
    }
    // The variable belongs to the whole process, so without this the next test would inherit this
    // test's engine behaviour.
    void TearDown() override { ::unsetenv("FAKE_TOOL_OPTIONS"); }

    // Replaces the options for the runs that follow. Each run is recorded in the same file, so the
    // record grows over several probes until a test removes it. The path is quoted because the
    // options are one text that gets split again.
    void Engine(const std::string& options) {
        ::setenv("FAKE_TOOL_OPTIONS",
                 (options + " -write-output -record " + QuoteArgument(record)).c_str(), 1);
    }

    // Builds a new probe from the fixture's present values, so a test that changes the temp folder
    // or the engine path must do so before calling this. The callback writes to the fixture's
    // list, so the probe must not outlive the fixture.
    MediaProbe Probe() {
        MediaProbe::Context c;
        c.prompter = &prompter;
        c.runner = &runner;
        c.block = block;
        c.script = &script;
        c.notifyWindow = 4242;
        c.blockName = blockName;
        c.appTitle = kAppTitle;
        c.tempFolder = tempFolder;
        c.enginePath = enginePath;
        c.appendSource = [this](const SourceItem& item) { added.push_back(item); };
        return MediaProbe(std::move(c));
    }

    // The default size is above the 1024-byte minimum, so a test that does not care about size
    // gets past that check.
    std::string Source(const std::string& name, off_t size = 4096) {
        const std::string path = work / name;
        MakeSource(path, size);
        return path;
    }

    std::vector<std::string> Inputs() {
        std::vector<std::string> inputs;
        for (const auto& run : Runs(record)) {
            // A run with too few arguments still adds an empty entry, so the number of inputs
            // equals the number of runs.
            inputs.push_back(run.size() > 4 ? run[4] : "");
        }
        return inputs;
    }

    // Nothing of a run is left in the temp folder.
    void ExpectNoLeftovers() {
        EXPECT_FALSE(Exists(tempFolder + "test.mpg"));
        EXPECT_FALSE(Exists(script.path()));
        for (const auto& e : std::filesystem::directory_iterator(tempFolder)) {
            // rfind with start 0 can match only at the front: it gives 0 when the name begins with
            // the prefix and npos otherwise.
            EXPECT_NE(e.path().filename().string().rfind(".test.mpg.part-", 0), 0u) << e.path();
        }
    }
};

TEST_F(MediaProbeTest, AFileBelow1024BytesIsRefusedWithoutARun) {
    Engine("-ok-when-not-script");
    // One byte under the limit; the second half of the test takes exactly 1024, which is accepted.
    const std::string small = Source("small.avi", 1023);
    EXPECT_EQ(Probe().ProbeSource(small, 0), 0);
    ASSERT_EQ(prompter.shown.size(), 1u);
    EXPECT_EQ(prompter.shown[0].text, Unsupported(small));
    EXPECT_EQ(prompter.shown[0].title, kAppTitle);
    EXPECT_EQ(prompter.shown[0].buttons, Prompter::Buttons::Ok);
    EXPECT_TRUE(added.empty());
    EXPECT_TRUE(Runs(record).empty());

    const std::string enough = Source("enough.avi", 1024);
    EXPECT_EQ(Probe().ProbeSource(enough, 0), 1);
    EXPECT_EQ(Inputs(), std::vector<std::string>{enough});
    ASSERT_EQ(added.size(), 1u);
    EXPECT_EQ(added[0].path, enough);
    // Still the one message from the small file, so accepting the second raised none.
    EXPECT_EQ(prompter.shown.size(), 1u);
}

TEST_F(MediaProbeTest, WithoutAPrivateTempFolderNoTestEncodeRuns) {
    Engine("-ok-when-not-script");
    const std::string source = Source("clip.avi");
    tempFolder.clear();  // its test file would land in the current folder
    EXPECT_EQ(Probe().ProbeSource(source, 1), 0);
    EXPECT_TRUE(Runs(record).empty());
    EXPECT_TRUE(added.empty());
    EXPECT_EQ(prompter.shown.size(), 1u);
}

// Decode engine 0 tries the source directly and then through the script, 1 tries only the direct
// road and 2 only the script. With 0 and an engine that reads only scripts, the first run gets the
// source and fails, the second gets the script and succeeds, which makes 2 runs and kScript. With
// 1 the same engine gets one run and the file is refused with the advice to change engines.
TEST_F(MediaProbeTest, TheRoadTakenByDecodeEngineAndWhatTheEngineCanRead) {
    enum Expect { kDirect, kScript, kChange, kDamaged };
    const struct {
        int decodeEngine;
        const char* engine;
        int runs;  // the last through the script when there are two
        Expect expect;
    } cases[] = {
        {0, "-ok-when-not-script", 1, kDirect},
        {0, "-ok-when-script", 2, kScript},
        {0, "-status 1", 2, kDamaged},
        {1, "-ok-when-not-script", 1, kDirect},
        {1, "-ok-when-script", 1, kChange},
        {2, "-ok-when-script", 1, kScript},
        {2, "-ok-when-not-script", 1, kChange},
        {2, "-status 1", 1, kChange},
        // An engine that ends without a word has not identified the file.
        {0, "-no-status", 2, kDamaged},
        {1, "-crash", 1, kChange},
        // Nor one that dies half-way; what it began writing goes.
        {0, "-leave-partial -progress 10 -crash", 2, kDamaged},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.decodeEngine) + " " + c.engine);
        // The record would otherwise still hold the runs of the earlier cases and spoil the count
        // below.
        std::remove(record.c_str());
        prompter.shown.clear();
        added.clear();
        Engine(c.engine);
        const std::string source = Source("clip one.avi");
        const bool accepted = c.expect == kDirect || c.expect == kScript;
        EXPECT_EQ(Probe().ProbeSource(source, c.decodeEngine), accepted ? 1 : 0);

        const std::vector<std::string> inputs = Inputs();
        ASSERT_EQ(inputs.size(), static_cast<std::size_t>(c.runs));
        // Two runs mean the direct road failed first, and decode engine 2 starts with the script;
        // in the other cases the only input is the source itself.
        const bool lastThroughScript = c.runs == 2 || c.decodeEngine == 2;
        EXPECT_EQ(inputs.back(), lastThroughScript ? script.path() : source);
        if (c.runs == 2) {
            EXPECT_EQ(inputs.front(), source);
        }
        if (accepted) {
            EXPECT_TRUE(prompter.shown.empty());
            ASSERT_EQ(added.size(), 1u);
            // The item remembers the road that worked: 1 for the script, 0 for the direct one.
            EXPECT_EQ(added[0].decodePath, c.expect == kScript ? 1 : 0);
        } else {
            EXPECT_TRUE(added.empty());
            ASSERT_EQ(prompter.shown.size(), 1u);
            EXPECT_EQ(prompter.shown[0].text,
                      c.expect == kDamaged ? Damaged(source) : ChangeEngine(source));
            EXPECT_EQ(prompter.shown[0].title, kAppTitle);
        }
        // Checked for refused files too, so cleaning up must not depend on success.
        ExpectNoLeftovers();
    }
}

TEST_F(MediaProbeTest, TheEngineReadsTheScriptThatNamesTheSource) {
    // The probe removes the script when it is done, so the engine copies its input to a place
    // outside the temp folder for the comparison.
    const std::string copy = work / "script seen by the engine";
    Engine("-ok-when-script -copy-input " + QuoteArgument(copy));
    const std::string source = Source("back\\slash and blank.avi");
    ASSERT_EQ(Probe().ProbeSource(source, 0), 1);
    // The single backslash in the file name must be doubled inside the script's quoted string; the
    // blanks stay as they are.
    EXPECT_EQ(ReadFile(copy), "DirectShowSource(\"" + work.path() +
                                  "back\\\\slash and blank.avi\",fps=30.0,convertfps=true)\n"
                                  "Subtitle(\" \",size=12,x=-1,y=-1)");
    EXPECT_EQ(Runs(record).size(), 2u);
    ExpectNoLeftovers();
}

TEST_F(MediaProbeTest, TheItemIsMadeFromTheBlock) {
    // Each stream is written as kind, id, language and title, parted by colons. The last title
    // holds a colon of its own and must come through whole.
    Engine(
        "-ok-when-not-script"
        " -fill width=720,height=576,duration=5400,vbitrate=4500,abitrate=192,srate=48000,"
        "channels=6,fps=29.97,vcodec=mpeg2video,acodec=ac3"
        " -streams \"2:128:eng:Main audio;3:1:fre:;2:129:ger:Regie: Kommentar\"");
    const std::string source = Source("movie.vob");
    ASSERT_EQ(Probe().ProbeSource(source, 0), 1);
    ASSERT_EQ(added.size(), 1u);
    const SourceItem& item = added[0];
    EXPECT_EQ(item.path, source);
    EXPECT_EQ(item.width, 720);
    EXPECT_EQ(item.height, 576);
    EXPECT_EQ(item.duration, 5400u);
    EXPECT_EQ(item.startTime, 0);
    EXPECT_EQ(item.endTime, 5400);
    EXPECT_TRUE(item.WholeFile());
    EXPECT_EQ(item.videoBitrate, 4500);  // the engine's own figure is kept
    EXPECT_EQ(item.audioBitrate, 192);
    EXPECT_EQ(item.sampleRate, 48000);
    EXPECT_EQ(item.channels, 6);
    // The rate passes through the block as a float. Widening 29.97f to double does not give the
    // double 29.97, so the expected value takes the same detour.
    EXPECT_EQ(item.frameRate, static_cast<double>(29.97f));
    EXPECT_EQ(item.videoCodec, "mpeg2video");
    EXPECT_EQ(item.audioCodec, "ac3");
    EXPECT_EQ(item.decodePath, 0);
    ASSERT_EQ(item.StreamCount(), 3);
    EXPECT_EQ(item.streams[0].kind, StreamInfo::kAudio);
    EXPECT_EQ(item.streams[0].id, 128);
    EXPECT_STREQ(item.streams[0].language, "eng");
    EXPECT_STREQ(item.streams[0].title, "Main audio");
    EXPECT_EQ(item.streams[1].kind, StreamInfo::kSubtitle);
    EXPECT_EQ(item.streams[1].id, 1);
    EXPECT_STREQ(item.streams[1].language, "fre");
    EXPECT_STREQ(item.streams[1].title, "");
    EXPECT_STREQ(item.streams[2].title, "Regie: Kommentar");
    EXPECT_EQ(item.audioChoice, 0);
    // The subtitle choice stays at -1 although streams[1] is a subtitle; a probe does not pick one
    // by itself.
    EXPECT_EQ(item.subtitleChoice, -1);
    // What the probe does not find keeps its fresh value.
    EXPECT_EQ(item.subtitleFile, "");
    EXPECT_EQ(item.subtitleCodePage, "CP1252");
    EXPECT_EQ(item.subtitleFont, "arial.ttf");
    EXPECT_EQ(item.subtitleCharset, -1);
    EXPECT_EQ(item.subtitleTextSize, 4);
}

// Both probes use the same block. The second engine run fills in only a duration and one stream,
// so a block that was not reset would hand the second item the width 640, the mp3 codec and two
// streams too many.
TEST_F(MediaProbeTest, NothingOfAnEarlierFileReachesTheNextItem) {
    Engine(
        "-ok-when-not-script -fill width=640,height=480,duration=90,abitrate=128,acodec=mp3"
        " -streams \"2:1:eng:One;2:2:ger:Two;3:3:fre:Three\"");
    ASSERT_EQ(Probe().ProbeSource(Source("first.avi"), 0), 1);
    Engine("-ok-when-not-script -fill duration=30 -streams 3:7:spa:");
    ASSERT_EQ(Probe().ProbeSource(Source("second.avi"), 0), 1);
    ASSERT_EQ(added.size(), 2u);
    const SourceItem& second = added[1];
    EXPECT_EQ(second.duration, 30u);
    EXPECT_EQ(second.width, 0);
    EXPECT_EQ(second.height, 0);
    EXPECT_EQ(second.audioBitrate, 0);
    EXPECT_EQ(second.audioCodec, "");
    ASSERT_EQ(second.StreamCount(), 1);
    EXPECT_EQ(second.streams[0].id, 7);
    // The first item keeps its own three streams, so resetting the block for the second probe must
    // not reach back into it.
    EXPECT_EQ(added[0].StreamCount(), 3);
}

TEST_F(MediaProbeTest, AFileWithoutStreamsHasNoAudioChoice) {
    Engine("-ok-when-not-script -fill duration=60,vcodec=h264");
    ASSERT_EQ(Probe().ProbeSource(Source("plain.mp4"), 0), 1);
    ASSERT_EQ(added.size(), 1u);
    EXPECT_EQ(added[0].StreamCount(), 0);
    EXPECT_EQ(added[0].audioChoice, -1);
    EXPECT_EQ(added[0].subtitleChoice, -1);
}

// Every stream slot is filled, with texts too long for their fields: a title of 32 characters must
// arrive as 31 plus the terminator. Reading such a field up to a terminator, without a limit,
// could run into the data behind it.
TEST_F(MediaProbeTest, FullStreamTablesAndUnterminatedTextsStayInBounds) {
    std::string streams;
    for (int i = 0; i < EngineBlock::kStreams; ++i) {
        streams += "2:" + std::to_string(i) + ":engl1234:" + std::string(32, 'T') + ";";
    }
    Engine("-ok-when-not-script -fill duration=60 -streams \"" + streams + "\"");
    ASSERT_EQ(Probe().ProbeSource(Source("many.mkv"), 0), 1);
    ASSERT_EQ(added.size(), 1u);
    const SourceItem& item = added[0];
    EXPECT_EQ(item.StreamCount(), SourceItem::kStreams);
    for (int i = 0; i < SourceItem::kStreams; ++i) {
        EXPECT_EQ(item.streams[i].id, i);
        // A length below the field size proves that there is a terminator inside the field.
        EXPECT_LT(strnlen(item.streams[i].language, sizeof item.streams[i].language),
                  sizeof item.streams[i].language);
        EXPECT_EQ(std::string(item.streams[i].title), std::string(31, 'T'));
    }
    EXPECT_EQ(item.audioChoice, 0);
}

// The estimate is size * 8 / 1024 / duration minus the audio bitrate, with the fraction dropped.
// 10 MiB over 100 seconds is 819.2, less 128 leaves 691.2, so 691. Results below 10 become 0: 1279
// bytes in one second is 9.99 and gives 0, while 1280 gives 10. A zero duration gives 0 instead of
// a division, and audio above the total gives 0 instead of a negative rate.
TEST(MediaProbeEstimateTest, VideoBitrateFromTheFileSize) {
    const struct {
        uint64_t size;
        uint32_t duration;
        int32_t audio;
        int32_t video;
    } cases[] = {
        {10 * 1024 * 1024, 100, 128, 691},
        {10 * 1024 * 1024, 0, 128, 0},
        {1280, 1, 0, 10},  // 10 exactly is kept
        {1279, 1, 0, 0},
        {1024 * 1024, 100, 80, 0},  // 1.92
        {1024 * 1024, 100, 1000, 0},
        {0, 100, 128, 0},
        {4ull * 1024 * 1024 * 1024, 3600, 192, 9128},  // beyond 32 bits of size
    };
    for (const auto& c : cases) {
        EXPECT_EQ(MediaProbe::EstimateVideoBitrate(c.size, c.duration, c.audio), c.video)
            << c.size << " " << c.duration << " " << c.audio;
    }
}

// The estimate fills in only for a bitrate of 0, so 300 stays 300. An audio bitrate of 0 also
// blocks it here, although the estimate function itself accepts 0 for audio.
TEST_F(MediaProbeTest, AMissingVideoBitrateIsEstimatedOnlyWithAnAudioBitrate) {
    const struct {
        const char* fill;
        int32_t video;
    } cases[] = {
        {"duration=100,vbitrate=0,abitrate=128", 691},
        {"duration=100,vbitrate=0,abitrate=0", 0},
        {"duration=0,vbitrate=0,abitrate=128", 0},
        {"duration=100,vbitrate=300,abitrate=128", 300},
    };
    // The same size as in the first estimate case, so a duration of 100 and audio of 128 again
    // give 691.
    const std::string source = Source("sized.mpg", 10 * 1024 * 1024);
    for (const auto& c : cases) {
        added.clear();
        Engine(std::string("-ok-when-not-script -fill ") + c.fill);
        ASSERT_EQ(Probe().ProbeSource(source, 0), 1) << c.fill;
        ASSERT_EQ(added.size(), 1u);
        EXPECT_EQ(added[0].videoBitrate, c.video) << c.fill;
    }
}

TEST_F(MediaProbeTest, TheEngineGetsTheIdentificationArgumentsExactly) {
    Engine("-ok-when-script");
    // The name has quotes, a backslash before a quote and a backslash at the end. That last one
    // would swallow the closing quote if it were quoted carelessly, and every later argument would
    // shift.
    const std::string source = Source("say \"hi\" \\\" odd\\ name\\");
    ASSERT_EQ(Probe().ProbeSource(source, 0), 1);
    const auto runs = Runs(record);
    ASSERT_EQ(runs.size(), 2u);
    // Both roads use the same arguments and the same output file; only the input differs.
    EXPECT_EQ(runs[0], IdentifyArgv(blockName, source, tempFolder + "test.mpg"));
    EXPECT_EQ(runs[1], IdentifyArgv(blockName, script.path(), tempFolder + "test.mpg"));
}

TEST(MediaProbeArgumentsTest, TheArgumentTextCarriesEveryPathExactly) {
    const std::string options =
        " -oac mp3lame -ovc lavc -of mpeg -lameopts abr:br=192:mode=0"
        " -lavcopts vcodec=mpeg1video:keyint=12 -mpegopts format=mpeg1 -ofps 23.976025 -o ";
    const struct {
        const char* block;
        const char* input;
        const char* output;
    } cases[] = {
        {"Block_1", "/videos/clip.avi", "/tmp/t/test.mpg"},
        {"Block 2", "/my videos/a \"quoted\" clip.avi", "/tmp/with blank/test.mpg"},
        {"B", "/ends/in/backslash\\", "/tmp/x\\\"y/test.mpg"},
        {"B", "/tab\tand\\\\\"mix\".mkv", "/o/test.mpg"},
    };
    for (const auto& c : cases) {
        const std::string text = MediaProbe::IdentifyArguments(c.block, c.input, c.output);
        // The text is split back and compared as a list, so the test demands that quoting survives
        // the round trip without fixing how it looks.
        EXPECT_EQ(SplitArgumentText(text), IdentifyArgv(c.block, c.input, c.output)) << text;
        ASSERT_FALSE(text.empty());
        EXPECT_EQ(text[0], ' ');
        EXPECT_NE(text.find(" -endpos 3 "), std::string::npos) << text;
        // Splitting hides the blanks between options, so this part is also compared as literal
        // text.
        EXPECT_NE(text.find(options), std::string::npos) << text;
    }
}

TEST_F(MediaProbeTest, AMissingEngineIsReportedThenTheFileRefused) {
    enginePath = work / "no/such/rav";
    const std::string source = Source("clip.avi");
    const struct {
        int decodeEngine;
        bool scriptTried;
    } cases[] = {{1, false}, {2, true}, {0, true}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.decodeEngine);
        prompter.shown.clear();
        // An earlier case may have left its script behind, which would make the check at the end
        // of this case meaningless.
        script.Remove();
        EXPECT_EQ(Probe().ProbeSource(source, c.decodeEngine), 0);
        EXPECT_TRUE(added.empty());
        ASSERT_GE(prompter.shown.size(), 2u);
        EXPECT_EQ(prompter.shown.front().text, "Error! Fail to load " + enginePath + " .");
        EXPECT_EQ(prompter.shown.front().title, kEngineTitle);
        // Every message but the last must be the engine's load error; the last is the probe's
        // refusal of the file.
        for (std::size_t i = 0; i + 1 < prompter.shown.size(); ++i) {
            EXPECT_EQ(prompter.shown[i].text, prompter.shown.front().text);
        }
        EXPECT_EQ(prompter.shown.back().text,
                  c.decodeEngine == 0 ? Damaged(source) : ChangeEngine(source));
        EXPECT_EQ(prompter.shown.back().title, kAppTitle);
        // One road gives exactly one load error and one refusal. For decode engine 0 the number of
        // load errors is left open.
        if (c.decodeEngine != 0) {
            EXPECT_EQ(prompter.shown.size(), 2u);
        }
        // The script written for the road that could not start stays.
        EXPECT_EQ(Exists(script.path()), c.scriptTried);
        if (c.scriptTried) {
            EXPECT_EQ(ReadFile(script.path()), DecoderScript::Text(source));
        }
    }
}

}  // namespace

TEST_F(MediaProbeTest, SoundWithoutAPictureIsRefusedWithItsMessage) {
    // An audio codec with neither a picture size nor a video codec. The first file in the
    // earlier-file test also names an audio codec but has a size, and it is accepted.
    Engine("-ok-when-not-script -fill duration=60,acodec=mp3,srate=44100,channels=2");
    const std::string song = Source("song.mkv");
    EXPECT_EQ(Probe().ProbeSource(song, 0), 0);
    EXPECT_TRUE(added.empty());
    ASSERT_EQ(prompter.shown.size(), 1u);
    EXPECT_EQ(prompter.shown[0].text,
              WithPath("    Fail in load the file:", song,
                       "\n\n    It holds only sound: this program converts videos.\n"));
    ExpectNoLeftovers();
}
