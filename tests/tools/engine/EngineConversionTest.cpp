// Conversion and join runs of the real engine, played from the window's side.
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <thread>

#include "EngineHarness.h"
#include "Identify.h"
#include "engine/ArgumentText.h"
#include "engine/DecoderScript.h"
#include "platform/Process.h"

namespace {

using Clock = std::chrono::steady_clock;

// The text begins with a blank, so a test can put further options before it, as in " -endpos 2" +
// ConvertArguments(...). The options must bring their own leading blank too.
std::string ConvertArguments(const std::string& input, const std::string& output,
                             const std::string& options = kAviOptions) {
    return " " + QuoteArgument(input) + options + " -o " + QuoteArgument(output);
}

// Everything in the folder but the files the test made itself.
std::vector<std::string> Leftovers(const TempDir& dir, const std::vector<std::string>& known) {
    // Names are compared, not paths, and a dangling link counts as an entry like any other. The
    // order is whatever the directory gives, which does not matter to callers that expect an empty
    // list.
    std::vector<std::string> extra;
    for (const auto& e : std::filesystem::directory_iterator(dir.path())) {
        const std::string name = e.path().filename().string();
        if (std::find(known.begin(), known.end(), name) == known.end()) {
            extra.push_back(name);
        }
    }
    return extra;
}

// Equal neighbours are allowed, but 10000 may come only once, as the last value: 0, 4000, 4000,
// 10000 passes, while 0, 10000, 10000 fails in the second loop. The ASSERT leaves only this
// helper, so the calling test goes on.
void ExpectNonDecreasingToTheEnd(const std::vector<int>& progress) {
    ASSERT_FALSE(progress.empty());
    for (std::size_t i = 1; i < progress.size(); ++i) {
        EXPECT_LE(progress[i - 1], progress[i]) << "at " << i;
    }
    EXPECT_EQ(progress.back(), 10000);
    for (std::size_t i = 0; i + 1 < progress.size(); ++i) {
        EXPECT_LT(progress[i], 10000);
    }
}

// Waits until no process names the text; false when one is still there after ms.
bool NoneLeft(const std::string& text, int ms) {
    // The processes are looked at before the clock, so ms = 0 means one look without any waiting.
    const auto end = Clock::now() + std::chrono::milliseconds(ms);
    while (!ProcessesMentioning(text).empty()) {
        if (Clock::now() >= end) {
            return false;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return true;
}

// A source that takes the encoder a few seconds: long enough to stop it in the middle.
std::string MakeLongSource(const TempDir& dir) {
    // The clip itself is cheap to make; the seconds are spent later, when kSlowOptions encodes it.
    // EXPECT is used because ASSERT cannot stand in a function that returns a value.
    const std::string clip = dir / "long.mkv";
    EXPECT_EQ(RunTool({"ffmpeg",    "-v",    "error",     "-nostdin",
                       "-f",        "lavfi", "-i",        "testsrc2=size=320x240:rate=25",
                       "-f",        "lavfi", "-i",        "sine",
                       "-t",        "10",    "-shortest", "-c:v",
                       "mpeg4",     "-q:v",  "5",         "-c:a",
                       "pcm_s16le", clip}),
              0);
    return clip;
}
// One thread, the veryslow preset and a picture scaled up from 320x240 keep the encoder busy well
// after its first progress report.
constexpr const char* kSlowOptions =
    " -ovc x264 -x264encopts preset=veryslow:threads=1 -vf scale=640:480 -oac mp3lame";

TEST(EngineConversion, ReportsProgressAndLeavesOnlyTheOutput) {
    TempDir dir;
    MakeClip(dir / "in.mp4", 3);
    FakeWindow w;
    // The last number is the length in seconds that the window announces, here that of the clip; 0
    // stands for no total. The middle one is the CPU Usage entry, 0 for no limit.
    w.Prepare(1, 0, 3);
    EXPECT_EQ(w.Run(ConvertArguments(dir / "in.mp4", dir / "out.avi")), 0);
    EXPECT_EQ(w.block().status, 0);
    ExpectNonDecreasingToTheEnd(w.progress());
    EXPECT_NEAR(ProbeDuration(dir / "out.avi"), 3.0, 0.2);
    EXPECT_EQ(ProbeEntries(dir / "out.avi", "stream=codec_name"), "mpeg4\nmp3\n");
    EXPECT_EQ(Leftovers(dir, {"in.mp4", "out.avi"}), std::vector<std::string>{});
}

// Without a total from the window, the length comes from the request or the input.
TEST(EngineConversion, ProgressWithoutTotalFromTheWindow) {
    TempDir dir;
    MakeClip(dir / "in.mp4", 3);
    // The first round must find the 3 s of the input, the second the 2 s asked for. Measured
    // against 3 s, the trimmed run would get only to about 6667 before its final 10000 and miss
    // the 9000 below.
    for (const std::string trim : {"", " -endpos 2"}) {
        SCOPED_TRACE(trim);
        FakeWindow w;
        w.Prepare(1, 0, 0);
        // The engine refuses an output that exists, so the second round needs the first one's file
        // gone. In the first round there is nothing to remove, which is no error.
        std::filesystem::remove(dir / "out.avi");
        EXPECT_EQ(w.Run(trim + ConvertArguments(dir / "in.mp4", dir / "out.avi")), 0);
        ExpectNonDecreasingToTheEnd(w.progress());
        // FFmpeg's last report comes close to the whole: the measure had the right length.
        ASSERT_GE(w.progress().size(), 2u);
        // The last value is always the final 10000, so the one before it tells how well the length
        // was measured. The size check above keeps the index from wrapping.
        EXPECT_GE(w.progress()[w.progress().size() - 2], 9000);
    }
}

// Batches side by side into one folder lost conversions with "the output file appeared
// meanwhile": the name taken during the run now gives way, and the block tells where it went.
TEST(EngineConversion, ANameTakenDuringTheRunGivesWayAndIsReported) {
    TempDir dir;
    // Long enough that the names are taken well before the end.
    MakeClip(dir / "in.mp4", 20);
    FakeWindow w;
    w.Prepare(1, 0, 20);
    ASSERT_TRUE(w.Start(ConvertArguments(dir / "in.mp4", dir / "out.avi")));
    // A report shows that the engine is past its check of the output name at the start; a name
    // taken earlier would make it refuse the run instead.
    ASSERT_TRUE(w.WaitForProgress(30000));
    WriteFile(dir / "out.avi", "another batch's");
    // A link that points nowhere takes a name as well. With out.avi and out_1.avi both gone, the
    // next free name is out_2.avi.
    ASSERT_EQ(::symlink("nowhere", (dir / "out_1.avi").c_str()), 0);
    EXPECT_EQ(w.Wait(), 0);
    EXPECT_EQ(w.block().status, EngineBlock::kStatusOk);
    EXPECT_EQ(OutputPathOf(w.block()), dir / "out_2.avi");
    EXPECT_EQ(ReadFile(dir / "out.avi"), "another batch's");
    // is_symlink looks at the link itself, so this holds only when the engine has neither replaced
    // it nor moved a file over it.
    EXPECT_TRUE(std::filesystem::is_symlink(dir / "out_1.avi"));
    EXPECT_EQ(ProbeEntries(dir / "out_2.avi", "stream=codec_name"), "mpeg4\nmp3\n");
    EXPECT_EQ(Leftovers(dir, {"in.mp4", "out.avi", "out_1.avi", "out_2.avi"}),
              std::vector<std::string>{});
}

TEST(EngineConversion, NeverOverwritesAnExistingOutput) {
    TempDir dir;
    MakeClip(dir / "in.mp4", 1);
    // Two kinds of taken name: a file with content, and a link to a file that does not exist. A
    // check that follows links would call the second one free and write through it to nowhere.avi.
    for (const std::string& out : {dir / "out.avi", dir / "link.avi"}) {
        SCOPED_TRACE(out);
        if (out == dir / "link.avi") {
            ASSERT_EQ(::symlink((dir / "nowhere.avi").c_str(), out.c_str()), 0);
        } else {
            WriteFile(out, "precious");
        }
        FakeWindow w;
        w.Prepare(1, 0, 1);
        const auto start = Clock::now();
        EXPECT_EQ(w.Run(ConvertArguments(dir / "in.mp4", out)), 1);
        // The short time and the empty progress list show that the name is refused before any
        // encoding, not after it.
        EXPECT_LT(Clock::now() - start, std::chrono::seconds(2));
        EXPECT_EQ(w.block().status, EngineBlock::kStatusFailed);
        EXPECT_TRUE(w.progress().empty());
    }
    EXPECT_EQ(ReadFile(dir / "out.avi"), "precious");
    EXPECT_FALSE(std::filesystem::exists(dir / "nowhere.avi"));
    EXPECT_EQ(Leftovers(dir, {"in.mp4", "out.avi", "link.avi"}), std::vector<std::string>{});
}

TEST(EngineConversion, FailureLeavesNoFileUnderTheOutputName) {
    TempDir dir;
    // This input exists but holds just one repeated byte, the other one is never created. Both
    // must end with exit code 1 and the failed status.
    WriteFile(dir / "noise.mkv", std::string(30000, '\x5a'));
    for (const std::string input : {"noise.mkv", "nothing.mkv"}) {
        SCOPED_TRACE(input);
        FakeWindow w;
        w.Prepare(1, 0, 3);
        EXPECT_EQ(w.Run(ConvertArguments(dir / input, dir / "out.avi")), 1);
        EXPECT_EQ(w.block().status, EngineBlock::kStatusFailed);
        EXPECT_FALSE(std::filesystem::exists(dir / "out.avi"));
        // Even a partial file under some other name would show up here, not only one called
        // out.avi.
        EXPECT_EQ(Leftovers(dir, {"noise.mkv"}), std::vector<std::string>{});
    }
}

TEST(EngineConversion, StopEndsTheRunWithinASecond) {
    TempDir dir;
    const std::string source = MakeLongSource(dir);
    FakeWindow w;
    w.Prepare(1, 0, 10);
    ASSERT_TRUE(w.Start(ConvertArguments(source, dir / "out.mkv", kSlowOptions)));
    ASSERT_TRUE(w.WaitForProgress(20000));
    // FFmpeg's command line holds the paths of its files, so the test's folder name finds it. This
    // also shows that the search works, without which NoneLeft below would prove nothing.
    EXPECT_FALSE(ProcessesMentioning(dir.path()).empty());  // FFmpeg is at work
    const auto stop = Clock::now();
    // The request is only written into the block; the engine has to notice it during the encoding
    // and end by itself, with exit code 2 in place of 0 or 1.
    WriteAbortRequest(w.block(), 1);
    // The wait is longer than the second allowed, so a slow stop fails on its measured time and
    // still ends the run.
    EXPECT_EQ(w.Wait(5000), 2);
    EXPECT_LT(Clock::now() - stop, std::chrono::seconds(1));
    EXPECT_EQ(w.block().status, EngineBlock::kStatusStopped);
    // No time is granted: when the engine has exited, FFmpeg must already be gone.
    EXPECT_TRUE(NoneLeft(dir.path(), 0));
    EXPECT_FALSE(std::filesystem::exists(dir / "out.mkv"));
    EXPECT_EQ(Leftovers(dir, {"long.mkv"}), std::vector<std::string>{});
}

// The window's Stop of last resort kills the engine outright: FFmpeg must not outlive it.
TEST(EngineConversion, KilledEngineTakesFfmpegWithIt) {
    TempDir dir;
    const std::string source = MakeLongSource(dir);
    FakeWindow w;
    w.Prepare(1, 0, 10);
    ASSERT_TRUE(w.Start(ConvertArguments(source, dir / "out.mkv", kSlowOptions)));
    ASSERT_TRUE(w.WaitForProgress(20000));
    // A killed engine cannot tidy up, so this test looks only for the output name and not for
    // other leftovers.
    w.process().Kill();
    // FFmpeg ends in consequence of the engine's death and not before it, so it gets up to a
    // second here.
    EXPECT_TRUE(NoneLeft(dir.path(), 1000));
    EXPECT_FALSE(std::filesystem::exists(dir / "out.mkv"));
}

// The system adds a child's time only once that child has ended and been waited for, together with
// the descendants the child itself waited for. A reading taken while the engine runs would miss
// it, so callers subtract a reading before the run from one after it.
double ChildrenCpuSeconds() {
    rusage u{};
    ::getrusage(RUSAGE_CHILDREN, &u);
    return static_cast<double>(u.ru_utime.tv_sec + u.ru_stime.tv_sec) +
           static_cast<double>(u.ru_utime.tv_usec + u.ru_stime.tv_usec) / 1e6;
}

// The limiter lets the encoder run only a share of what it takes at full speed: its processor
// time over the run's wall time drops to about 0.70 of the same run's without a limit. The full
// speed run is measured beside it, so that a busy machine, which slows both, is no failure.
TEST(EngineConversion, CpuUsageLetsTheEncoderRunOnlyAShare) {
    TempDir dir;
    // Uncompressed video and sound cost little to decode, so nearly all the work of a conversion
    // is the encoder's.
    const std::string raw = dir / "raw.mkv";
    ASSERT_EQ(RunTool({"ffmpeg",   "-v",    "error",     "-nostdin",
                       "-f",       "lavfi", "-i",        "testsrc2=size=320x240:rate=25",
                       "-f",       "lavfi", "-i",        "sine",
                       "-t",       "1",     "-shortest", "-c:v",
                       "rawvideo", "-c:a",  "pcm_s16le", raw}),
              0);
    // Processor time over wall time of one conversion at the given CPU Usage entry.
    const auto rate = [&](int cpuUsage) {
        // Both measurements write the same name, and an output left from the first would make the
        // second refuse to run.
        std::filesystem::remove(dir / "out.mp4");
        FakeWindow w;
        w.Prepare(1, cpuUsage, 1);
        const double cpuBefore = ChildrenCpuSeconds();
        const auto start = Clock::now();
        EXPECT_EQ(w.Run(ConvertArguments(raw, dir / "out.mp4", kSlowOptions)), 0);
        const double wall = std::chrono::duration<double>(Clock::now() - start).count();
        EXPECT_NEAR(ProbeDuration(dir / "out.mp4"), 1.0, 0.2);
        return (ChildrenCpuSeconds() - cpuBefore) / wall;
    };
    const double full = rate(0);
    // Only the ratio of the two runs is judged. With 0.90 at full speed and 0.63 limited the share
    // is 0.70, which passes; a limiter without effect gives about 1.0 and fails the upper bound.
    const double share = rate(2) / full;
    EXPECT_LT(share, 0.85);
    EXPECT_GT(share, 0.30);  // it still ran
}

TEST(EngineConversion, DecoderScriptConvertsAtThirtyFramesASecond) {
    TempDir dir;
    // The quotes, comma, equals sign and umlaut have to survive being written into the script and
    // read back when it runs.
    const std::string clip = dir / "src \"q\",fps=2 ü.mp4";
    MakeClip(clip, 2);
    DecoderScript script(dir.path(), "abcdefgh");
    ASSERT_EQ(script.Write(clip), 1);
    // Trims too: the pipe cannot seek.
    for (const auto& [trim, seconds] : {std::pair{"", 2.0}, std::pair{" -ss 0.5 -endpos 1", 1.0}}) {
        SCOPED_TRACE(trim);
        std::filesystem::remove(dir / "out.avi");
        FakeWindow w;
        // No total is announced, so the progress must find its length without the window's help,
        // for the trimmed run too.
        w.Prepare(1, 0, 0);
        EXPECT_EQ(w.Run(trim + ConvertArguments(script.path(), dir / "out.avi")), 0);
        EXPECT_EQ(w.block().status, 0);
        ExpectNonDecreasingToTheEnd(w.progress());
        // The first line pair is the video at 30 pictures a second, the second the audio, for
        // which the rate is 0/0.
        EXPECT_EQ(ProbeEntries(dir / "out.avi", "stream=codec_type,avg_frame_rate"),
                  "video\n30/1\naudio\n0/0\n");
        // atof reads up to the first line break, so it takes the count of the first stream, the
        // video. About 60 pictures are due for the whole 2 s and about 30 for the trimmed run,
        // where -endpos 1 counts from the start point and not from the beginning of the clip.
        const double frames = std::atof(ProbeEntries(dir / "out.avi", "stream=nb_frames").c_str());
        EXPECT_NEAR(frames, seconds * 30, 3);
    }
}

TEST(EngineConversion, DecoderScriptOfASourceWithoutSound) {
    TempDir dir;
    const std::string clip = dir / "silent.mp4";
    // The source has 24 pictures a second and no audio stream, so both the rate of 30 and the
    // sound in the result must come from the conversion.
    ASSERT_EQ(RunTool({"ffmpeg", "-v", "error", "-nostdin", "-f", "lavfi", "-i",
                       "testsrc2=size=160x120:rate=24", "-t", "1", clip}),
              0);
    DecoderScript script(dir.path(), "00003");
    ASSERT_EQ(script.Write(clip), 1);
    FakeWindow w;
    w.Prepare(1, 0, 1);
    EXPECT_EQ(w.Run(ConvertArguments(script.path(), dir / "out.mkv",
                                     " -ovc lavc -lavcopts vcodec=mpeg4 -oac mp3lame")),
              0);
    // The sound asked for is there, silent.
    EXPECT_EQ(ProbeEntries(dir / "out.mkv", "stream=codec_type,avg_frame_rate"),
              "video\n30/1\naudio\n0/0\n");
}

TEST(EngineConversion, AwkwardNamesConvert) {
    TempDir dir;
    // Each name serves the input and the output, so it passes twice through the quoting of the
    // engine's command line and on to FFmpeg.
    for (const std::string name :
         {"with blank", "say \"cheese\"", "-leading dash", "Größe – 日本語", "a:b\\c'd"}) {
        SCOPED_TRACE(name);
        MakeClip(dir / (name + ".mp4"), 1);
        FakeWindow w;
        w.Prepare(1, 0, 1);
        const std::string out = dir / (name + " out.avi");
        EXPECT_EQ(w.Run(ConvertArguments(dir / (name + ".mp4"), out)), 0);
        EXPECT_NEAR(ProbeDuration(out), 1.0, 0.2);
    }
}

// The MD5 of the first decoded picture.
std::string FirstPictureHash(const std::string& file) {
    // framemd5 writes its header lines first and then one line for the picture, with the hash as
    // the last field after a comma. The result keeps the blank and the line break around the hash,
    // so it is fit only for comparing with another one; it is empty when no comma was printed.
    const ProgramResult r = RunProgram({"ffmpeg", "-v", "error", "-nostdin", "-i", file, "-an",
                                        "-frames:v", "1", "-f", "framemd5", "-"},
                                       30000);
    const std::size_t last = r.out.rfind(',');
    return last == std::string::npos ? "" : r.out.substr(last + 1);
}

TEST(EngineJoin, JoinsInOrderByCopyAndByEncoding) {
    TempDir dir;
    // The second name holds a line break, which the concat list cannot: it is reached by a link.
    const std::string a = "a 'one'.mp4", b = "b \"two\"\nline.mp4";
    // Both clips get the same codecs, so that they can be joined by copying. The second is negated
    // to make its pictures differ from the first's.
    MakeClip(dir / a, 1, {"-c:v", "libx264", "-c:a", "aac"});
    MakeClip(dir / b, 2, {"-vf", "negate", "-c:v", "libx264", "-c:a", "aac"});
    // Without different hashes the comparison at the end could not tell the order of the clips.
    // This also catches two empty results.
    ASSERT_NE(FirstPictureHash(dir / a), FirstPictureHash(dir / b));
    struct Case {
        std::string options, output;
    } const cases[] = {{" -ovc copy -oac copy", "copied.mp4"}, {kAviOptions, "encoded.avi"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.output);
        FakeWindow w;
        w.Prepare(1, 0, 3);
        EXPECT_EQ(w.Run(c.options + " -o " + QuoteArgument(dir / c.output) + " " +
                        QuoteArgument(dir / a) + " " + QuoteArgument(dir / b)),
                  0);
        EXPECT_EQ(w.block().status, 0);
        ExpectNonDecreasingToTheEnd(w.progress());
        // The clips of 1 s and 2 s add up to 3 s; a join that dropped one of them would be far
        // outside the tolerance.
        EXPECT_NEAR(ProbeDuration(dir / c.output), 3.0, 0.25);
    }
    // Only the copied file can be compared this way, since encoding again changes the decoded
    // picture. A match means that the first clip came first.
    EXPECT_EQ(FirstPictureHash(dir / "copied.mp4"), FirstPictureHash(dir / a));
    EXPECT_EQ(Leftovers(dir, {a, b, "copied.mp4", "encoded.avi"}), std::vector<std::string>{});
}

}  // namespace

namespace {

// Loudness of a file's sound as the root mean square of its samples (0..32767).
double SoundLevel(const TempDir& dir, const std::string& file) {
    // The sound is decoded to one channel of 16-bit little-endian samples, 8000 a second, so that
    // files of any codec are measured alike. The raw file is reused, and a leftover would make
    // FFmpeg ask before overwriting.
    const std::string raw = dir / "level.raw";
    std::filesystem::remove(raw);
    EXPECT_EQ(RunTool({"ffmpeg", "-v", "error", "-i", file, "-map", "0:a:0", "-f", "s16le", "-ac",
                       "1", "-ar", "8000", raw}),
              0);
    const std::string pcm = ReadFile(raw);
    double sum = 0;
    const std::size_t n = pcm.size() / 2;
    for (std::size_t i = 0; i < n; ++i) {
        // The low byte comes first: 0x34 0x12 gives 0x1234 or 4660, and 0xff 0xff gives -1. Going
        // through uint8_t keeps a low byte above 0x7f from extending its sign over the high one.
        const int16_t s = static_cast<int16_t>(static_cast<uint8_t>(pcm[2 * i]) |
                                               (static_cast<uint8_t>(pcm[2 * i + 1]) << 8));
        sum += static_cast<double>(s) * s;
    }
    // No samples count as silence, which also avoids a division by zero.
    return n == 0 ? 0 : std::sqrt(sum / static_cast<double>(n));
}

}  // namespace

// -aid counts among the audio streams: the second entry is the second audio track, measured.
TEST(EngineConversion, TheChosenAudioTrackIsTheOneConverted) {
    TempDir dir;
    // The video is stream 0 of the file and the two tones are streams 1 and 2. The first tone is
    // turned down to 0.002 of its volume, so the tracks differ by a factor of 500.
    ASSERT_EQ(RunTool({"ffmpeg",
                       "-v",
                       "error",
                       "-f",
                       "lavfi",
                       "-i",
                       "testsrc2=size=160x120:rate=25",
                       "-f",
                       "lavfi",
                       "-i",
                       "sine=f=440:sample_rate=44100",
                       "-f",
                       "lavfi",
                       "-i",
                       "sine=f=880:sample_rate=44100",
                       "-t",
                       "2",
                       "-map",
                       "0:v",
                       "-map",
                       "1:a",
                       "-map",
                       "2:a",
                       "-filter:a:0",
                       "volume=0.002",
                       "-c:v",
                       "mpeg4",
                       "-c:a",
                       "libmp3lame",
                       dir / "tracks.mkv"}),
              0);
    // If -aid meant the stream's number in the whole file, 1 would pick the quiet tone and the
    // loud check would fail. Counted among the audio streams, 0 is the quiet and 1 the loud one.
    for (const auto& [choice, loud] : {std::pair{0, false}, std::pair{1, true}}) {
        const std::string out = dir / ("track" + std::to_string(choice) + ".avi");
        FakeWindow w;
        w.Prepare(1, 0, 2);
        ASSERT_EQ(w.Run(" " + QuoteArgument(dir / "tracks.mkv") + kAviOptions + " -aid " +
                        std::to_string(choice) + " -o " + QuoteArgument(out)),
                  0);
        const double level = SoundLevel(dir, out);
        if (loud) {
            EXPECT_GT(level, 1500) << choice;  // a full sine from the lavfi source is about 2600
        } else {
            // A level of 2600 turned down to 0.002 is about 5, so 300 leaves ample room for what
            // the encoding adds.
            EXPECT_LT(level, 300) << choice;
        }
    }
}

// A CP1252 subtitle burned in: visible only while its line is shown, larger with a larger scale.
TEST(EngineConversion, SubtitleTextScaleGrowsTheBurnedInText) {
    TempDir dir;
    MakeClip(dir / "in.mp4", 3);
    // "Café crème" in CP1252, shown from 1.0 s to 2.0 s.
    WriteFile(dir / "line.srt", "1\r\n00:00:01,000 --> 00:00:02,000\r\nCaf\xe9 cr\xe8me\r\n");
    // The font lies in the program folder, so PROGRAM_DIR must be set, and the text does not
    // depend on the fonts of the machine.
    const std::string font = std::string(std::getenv("PROGRAM_DIR")) + "/fonts/ARIAL.TTF";
    auto convert = [&](const std::string& out, const std::string& subtitle) {
        FakeWindow w;
        w.Prepare(1, 0, 3);
        EXPECT_EQ(w.Run(" " + QuoteArgument(dir / "in.mp4") + kAviOptions + subtitle + " -o " +
                        QuoteArgument(dir / out)),
                  0);
    };
    // This one goes through the same encoding as the others, so that a difference in the pictures
    // comes from the text and not from the codec.
    convert("plain.avi", "");
    for (const char* scale : {"3", "5"}) {
        convert(std::string("sub") + scale + ".avi",
                " -sub " + QuoteArgument(dir / "line.srt") + " -subcp CP1252 -font " +
                    QuoteArgument(font) + " -subpos 100 -subwidth 100 -subfont-text-scale " +
                    scale);
    }
    // 1.5 s is the middle of the time the line is shown, far enough from both ends that a picture
    // more or less does not matter.
    const std::string plain = GrayFrame(dir, dir / "plain.avi", 1.5);
    const int small = ChangedBelow(plain, GrayFrame(dir, dir / "sub3.avi", 1.5));
    const int big = ChangedBelow(plain, GrayFrame(dir, dir / "sub5.avi", 1.5));
    EXPECT_GT(small, 20);
    // The scale grows from 3 to 5; a count of 100 at the smaller one asks for more than 130 at the
    // larger, which a mere difference in encoding would not reach.
    EXPECT_GT(big, small * 1.3) << small;
    // Before the line starts nothing is drawn.
    EXPECT_LT(
        ChangedBelow(GrayFrame(dir, dir / "plain.avi", 0.4), GrayFrame(dir, dir / "sub5.avi", 0.4)),
        10);
}

// -sid burns in an embedded text track, counted among the subtitle streams.
TEST(EngineConversion, AnEmbeddedSubtitleTrackIsBurnedIn) {
    TempDir dir;
    MakeClip(dir / "in.mp4", 3);
    WriteFile(dir / "line.srt", "1\r\n00:00:01,000 --> 00:00:02,000\r\nEmbedded line\r\n");
    // The streams of the clip are copied and the subtitle is added after them as a text track; the
    // later -c:s takes precedence over -c copy for it.
    ASSERT_EQ(
        RunTool({"ffmpeg", "-v", "error", "-i", dir / "in.mp4", "-i", dir / "line.srt", "-map", "0",
                 "-map", "1", "-c", "copy", "-c:s", "srt", dir / "with track.mkv"}),
        0);
    auto convert = [&](const std::string& out, const std::string& extra) {
        FakeWindow w;
        w.Prepare(1, 0, 3);
        EXPECT_EQ(w.Run(" " + QuoteArgument(dir / "with track.mkv") + kAviOptions + extra + " -o " +
                        QuoteArgument(dir / out)),
                  0);
    };
    convert("plain.avi", "");
    // The track comes after the clip's own streams, yet it is number 0, as the first of the
    // subtitle streams.
    convert("burned.avi", " -sid 0 -subcp CP1252 -subpos 100 -subwidth 100 -subfont-text-scale 5");
    EXPECT_GT(ChangedBelow(GrayFrame(dir, dir / "plain.avi", 1.5),
                           GrayFrame(dir, dir / "burned.avi", 1.5)),
              20);
    // At 2.6 s the line is over, so the pictures must agree again: the text follows the track's
    // times and does not stay.
    EXPECT_LT(ChangedBelow(GrayFrame(dir, dir / "plain.avi", 2.6),
                           GrayFrame(dir, dir / "burned.avi", 2.6)),
              10);
}

// A subtitle file named with the characters of FFmpeg's filter syntax is still the file burned in.
TEST(EngineConversion, ASubtitleFileWithAwkwardNameIsBurnedIn) {
    TempDir dir;
    MakeClip(dir / "in.mp4", 3);
    // In a filter graph the colon parts options, the comma filters and the semicolon chains,
    // brackets mark labels, and quotes and backslashes escape. The name holds them all, with a
    // single backslash once the literal is read.
    const std::string name = "-it's \"a\" [sub]: one, two; three\\four.srt";
    WriteFile(dir / name, "1\r\n00:00:01,000 --> 00:00:02,000\r\nAwkward\r\n");
    const std::string font = std::string(std::getenv("PROGRAM_DIR")) + "/fonts/ARIAL.TTF";
    auto convert = [&](const std::string& out, const std::string& extra) {
        FakeWindow w;
        w.Prepare(1, 0, 3);
        EXPECT_EQ(w.Run(" " + QuoteArgument(dir / "in.mp4") + kAviOptions + extra + " -o " +
                        QuoteArgument(dir / out)),
                  0);
    };
    convert("plain.avi", "");
    convert("burned.avi", " -sub " + QuoteArgument(dir / name) + " -subcp CP1252 -font " +
                              QuoteArgument(font) +
                              " -subpos 100 -subwidth 100 -subfont-text-scale 5");
    // A name read as filter syntax would either fail the run or leave the picture without text,
    // and the second case shows only in this comparison.
    EXPECT_GT(ChangedBelow(GrayFrame(dir, dir / "plain.avi", 1.5),
                           GrayFrame(dir, dir / "burned.avi", 1.5)),
              20);
    // The filter graph must not cost the file its sound or change its codecs.
    EXPECT_EQ(ProbeEntries(dir / "burned.avi", "stream=codec_name"), "mpeg4\nmp3\n");
}
