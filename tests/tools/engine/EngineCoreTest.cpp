// The engine's parts in process: parsers, the schedule of the limiter, the output's safe move,
// and conversion runs of hand-made FFmpeg commands (independent of the argument translation).
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <thread>

#include "ConversionRun.h"
#include "CpuLimiter.h"
#include "DecoderScriptInput.h"
#include "EngineHarness.h"
#include "GstDiscoverer.h"
#include "Identify.h"
#include "OutputFile.h"
#include "ProgressReader.h"
#include "ProgressReporter.h"
#include "engine/DecoderScript.h"
#include "platform/Process.h"

namespace {

using Clock = std::chrono::steady_clock;
using std::chrono::milliseconds;

TEST(ProgressReader, FollowsOutputTimeInPiecesOfAnySize) {
    const std::string text =
        "frame=0\nout_time_us=N/A\nout_time_ms=N/A\nprogress=continue\n"
        "out_time_us=-23000\nprogress=continue\n"
        "out_time_us=1500000\nout_time_ms=1500000\nout_time=00:00:01.500000\nprogress=continue\r\n"
        "out_time_ms=2250000\nprogress=end\n";
    // Each Feed tells whether it moved the time or ended; a single piece does both at once.
    const std::pair<std::size_t, std::vector<double>> cases[] = {
        {1, {1.5, 2.25, 2.25}}, {3, {1.5, 2.25, 2.25}}, {7, {1.5, 2.25, 2.25}}, {1000, {2.25}}};
    for (const auto& [piece, expected] : cases) {
        SCOPED_TRACE(piece);
        ProgressReader r;
        std::vector<double> seen;
        for (std::size_t at = 0; at < text.size(); at += piece) {
            if (r.Feed(std::string_view(text).substr(at, piece))) {
                seen.push_back(r.outSeconds());
            }
        }
        EXPECT_EQ(seen, expected);
        EXPECT_TRUE(r.ended());
    }
    ProgressReader r;
    r.Feed("out_time_us=4000000\n");
    r.Feed("out_time_us=3000000\n");  // never back
    EXPECT_DOUBLE_EQ(r.outSeconds(), 4.0);
    EXPECT_FALSE(r.ended());
}

TEST(ProgressReader, DropsAnOverlongLineWholeHoweverItArrives) {
    // Cut at 4096 bytes, the line would read as 9 seconds.
    const std::string overlong = "out_time_us=" + std::string(4077, '0') + "9000000x\n";
    const std::string text = "out_time_us=2000000\n" + overlong + "progress=end\n";
    for (const std::size_t piece :
         {std::size_t{1}, std::size_t{100}, std::size_t{4096}, std::size_t{4097}, text.size()}) {
        SCOPED_TRACE(piece);
        ProgressReader r;
        for (std::size_t at = 0; at < text.size(); at += piece) {
            r.Feed(std::string_view(text).substr(at, piece));
        }
        EXPECT_DOUBLE_EQ(r.outSeconds(), 2.0);
        EXPECT_TRUE(r.ended());
    }
    // The longest line that is still FFmpeg's counts.
    const std::string longest = "out_time_us=" + std::string(4096 - 12 - 7, '0') + "3000000\n";
    ASSERT_EQ(longest.size(), 4097u);
    ProgressReader r;
    r.Feed(longest);
    EXPECT_DOUBLE_EQ(r.outSeconds(), 3.0);
}

TEST(ProgressReporter, NeverBackCappedBelowTheEndAndThrottled) {
    std::vector<int> posts;
    ProgressReporter rep(
        10, [&](int v) { posts.push_back(v); }, milliseconds(100));
    const auto t0 = Clock::now();
    struct Step {
        int ms;
        double seconds;
    } const steps[] = {{0, 1.0},   {10, 2.0},   {50, 3.0},  {120, 2.5},
                       {130, 4.0}, {300, 12.0}, {350, 9.0}, {500, 0}};
    for (const Step& s : steps) {
        rep.Update(s.seconds, t0 + milliseconds(s.ms));
    }
    // 2.0 and 3.0 came within the interval; 4.0 came 10 ms after the post at 120.
    EXPECT_EQ(posts, (std::vector<int>{1000, 3000, 9999}));
    rep.Tick(t0 + milliseconds(600));
    EXPECT_EQ(posts.size(), 3u);
    rep.Finish();
    EXPECT_EQ(posts.back(), 10000);

    std::vector<int> unknown;
    ProgressReporter none(0, [&](int v) { unknown.push_back(v); });
    none.Update(5, t0);
    none.Finish();
    EXPECT_EQ(unknown, std::vector<int>{10000});
}

TEST(ProgressReporter, HeldBackValueIsPostedOnTick) {
    std::vector<int> posts;
    ProgressReporter rep(
        100, [&](int v) { posts.push_back(v); }, milliseconds(100));
    const auto t0 = Clock::now();
    rep.Update(10, t0);
    rep.Update(20, t0 + milliseconds(30));
    rep.Tick(t0 + milliseconds(60));
    rep.Tick(t0 + milliseconds(100));
    EXPECT_EQ(posts, (std::vector<int>{1000, 2000}));
    rep.Update(30, t0 + milliseconds(110));
    rep.Flush();  // the encoder's last report does not wait for the interval
    EXPECT_EQ(posts, (std::vector<int>{1000, 2000, 3000}));
}

// Simulated time, with the engine waking up late by a varying amount: the share of the time
// spent stopped, counting what is owed at the end, is the asked one, and the encoder is not
// stopped and continued more often than once a period.
TEST(CpuLimiter, StopsTheAskedShareOfTheRun) {
    for (const auto& [usage, stoppedShare] :
         {std::pair{0, 0.0}, std::pair{1, 0.15}, std::pair{2, 0.30}, std::pair{7, 0.0}}) {
        for (const int totalMs : {400, 2345, 10000}) {
            SCOPED_TRACE(std::to_string(usage) + " " + std::to_string(totalMs));
            CpuLimiter limiter(usage, milliseconds(1000));
            EXPECT_EQ(limiter.active(), stoppedShare > 0);
            const auto start = Clock::now();
            auto now = start;
            int last = CpuLimiter::kResume, stops = 0;
            Clock::duration stopped{};
            unsigned jitter = 1;
            while (now - start < milliseconds(totalMs)) {
                if (const int s = limiter.Step(now); s != 0) {
                    EXPECT_NE(s, last);  // STOP and CONT alternate
                    last = s;
                    stops += s == CpuLimiter::kPause;
                }
                jitter = jitter * 1103515245u + 12345u;
                const auto step = milliseconds(1 + (jitter >> 16) % 40);
                if (limiter.paused()) {
                    stopped += step;
                }
                now += step;
            }
            const auto owed = limiter.Owed(now);
            const double share = std::chrono::duration<double>(stopped + owed) /
                                 std::chrono::duration<double>(now - start + owed);
            EXPECT_NEAR(share, stoppedShare, 0.005);
            EXPECT_LE(stops, totalMs / 1000 + 1);
        }
    }
}

TEST(CpuLimiter, PauseFollowsEachSliceAndTheRestIsOwed) {
    CpuLimiter limiter(2, milliseconds(1000));
    const auto t0 = Clock::now();
    EXPECT_EQ(limiter.Step(t0), 0);
    EXPECT_EQ(limiter.nextChange(), t0 + milliseconds(700));
    EXPECT_EQ(limiter.Step(t0 + milliseconds(699)), 0);
    EXPECT_EQ(limiter.Step(t0 + milliseconds(700)), CpuLimiter::kPause);
    EXPECT_EQ(limiter.nextChange(), t0 + milliseconds(1000));
    EXPECT_EQ(limiter.Owed(t0 + milliseconds(800)), milliseconds(200));
    EXPECT_EQ(limiter.Step(t0 + milliseconds(1000)), CpuLimiter::kResume);
    // The encoder ends 140 ms into its next slice: 60 ms of pause are still owed.
    EXPECT_EQ(limiter.Owed(t0 + milliseconds(1140)), milliseconds(60));
    CpuLimiter full(0);
    EXPECT_EQ(full.Owed(t0 + milliseconds(5000)), Clock::duration::zero());
}

// The engine wakes at the listed moments (ms after its first look) and, after each Step, reads
// when the next change is due and what pause is owed. A late wake-up must neither lose nor
// double pause: its extra running is paid in the same pause, its extra pause credited to the
// next one, so that a pause that is not owed any more is skipped rather than sent as a stop.
TEST(CpuLimiter, ScheduleAfterLateWakeUps) {
    constexpr int kNever = -1;
    struct Wake {
        int at, signal, nextChange, owed;
    };
    struct Case {
        const char* name;
        int usage, periodMs;
        std::vector<Wake> wakes;
    };
    const Case cases[] = {
        {"a late slice end lengthens its pause",
         2,
         1000,
         {{0, 0, 700, 0},
          {1400, CpuLimiter::kPause, 2000, 600},
          {1999, 0, 2000, 1},
          {2000, CpuLimiter::kResume, 2700, 0}}},
        {"a late pause end shortens the next pause, down to none",
         2,
         1000,
         {{0, 0, 700, 0},
          {700, CpuLimiter::kPause, 1000, 300},
          {1500, CpuLimiter::kResume, 2200, 0},
          {2200, 0, 2900, 0},
          {2900, CpuLimiter::kPause, 3000, 100},
          {3000, CpuLimiter::kResume, 3700, 0}}},
        {"85 % of each period", 1, 1000, {{0, 0, 850, 0}, {850, CpuLimiter::kPause, 1000, 150}}},
        {"three-second periods unless asked",
         2,
         0,
         {{0, 0, 2100, 0},
          {2100, CpuLimiter::kPause, 3000, 900},
          {3000, CpuLimiter::kResume, 5100, 0}}},
        {"full speed never stops", 0, 1000, {{0, 0, kNever, 0}, {5000, 0, kNever, 0}}},
        {"an unknown value runs at full speed", 3, 1000, {{0, 0, kNever, 0}}},
    };
    const auto t0 = Clock::time_point(std::chrono::hours(1));
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        CpuLimiter limiter =
            c.periodMs > 0 ? CpuLimiter(c.usage, milliseconds(c.periodMs)) : CpuLimiter(c.usage);
        bool stopped = false;
        for (const Wake& w : c.wakes) {
            SCOPED_TRACE(w.at);
            const auto now = t0 + milliseconds(w.at);
            EXPECT_EQ(limiter.Step(now), w.signal);
            stopped = w.signal == 0 ? stopped : w.signal == CpuLimiter::kPause;
            EXPECT_EQ(limiter.paused(), stopped);
            EXPECT_EQ(limiter.nextChange(), w.nextChange == kNever
                                                ? Clock::time_point::max()
                                                : t0 + milliseconds(w.nextChange));
            EXPECT_EQ(limiter.Owed(now), milliseconds(w.owed));
        }
    }
}

TEST(ParseFfprobeFlat, ReadsStreamsTagsAndEscapes) {
    const std::string text =
        "frames.frame.0.media_type=\"audio\"\n"
        "frames.frame.1.media_type=\"video\"\n"
        "streams.stream.0.index=0\n"
        "streams.stream.0.codec_name=\"mjpeg\"\n"
        "streams.stream.0.codec_type=\"video\"\n"
        "streams.stream.0.width=300\n"
        "streams.stream.0.disposition.attached_pic=1\n"
        "streams.stream.1.index=1\n"
        "streams.stream.1.codec_name=\"h264\"\n"
        "streams.stream.1.codec_type=\"video\"\n"
        "streams.stream.1.width=1280\n"
        "streams.stream.1.height=720\n"
        "streams.stream.1.avg_frame_rate=\"0/0\"\n"
        "streams.stream.1.r_frame_rate=\"30000/1001\"\n"
        "streams.stream.1.bit_rate=\"N/A\"\n"
        "streams.stream.1.duration=\"12.5\"\n"
        "streams.stream.1.disposition.attached_pic=0\n"
        "streams.stream.1.tags.BPS=\"2500000\"\n"
        "streams.stream.2.index=2\n"
        "streams.stream.2.codec_name=\"ac3\"\n"
        "streams.stream.2.codec_type=\"audio\"\n"
        "streams.stream.2.sample_rate=\"48000\"\n"
        "streams.stream.2.channels=6\n"
        "streams.stream.2.bit_rate=\"448000\"\n"
        "streams.stream.2.tags.language=\"jpn\"\n"
        "streams.stream.2.tags.title=\"A \\\"b\\\" \\\\c \\$d\\nline\"\n"
        "streams.stream.3.index=3\n"
        "streams.stream.3.codec_type=\"data\"\n"
        "streams.stream.4.index=4\n"
        "streams.stream.4.codec_name=\"ass\"\n"
        "streams.stream.4.codec_type=\"subtitle\"\n"
        "streams.stream.4.tags.TITLE=\"Ünïcödé title that is longer than the field can hold\"\n"
        "format.duration=\"N/A\"\n";
    MediaFacts f;
    ASSERT_TRUE(ParseFfprobeFlat(text, &f));
    EXPECT_EQ(f.decodedFrames, 2);
    EXPECT_EQ(f.videoCodec, "h264");  // the cover picture is not the video
    EXPECT_EQ(f.width, 1280);
    EXPECT_EQ(f.height, 720);
    EXPECT_NEAR(f.frameRate, 29.97, 0.01);
    EXPECT_EQ(f.videoBitrate, 2500);
    EXPECT_DOUBLE_EQ(f.duration, 12.5);
    EXPECT_EQ(f.audioCodec, "ac3");
    EXPECT_EQ(f.sampleRate, 48000);
    EXPECT_EQ(f.channels, 6);
    EXPECT_EQ(f.audioBitrate, 448);
    ASSERT_EQ(f.streams.size(), 2u);
    EXPECT_EQ(f.streams[0].kind, StreamInfo::kAudio);
    EXPECT_EQ(f.streams[0].id, 2);
    EXPECT_STREQ(f.streams[0].language, "jpn");
    EXPECT_STREQ(f.streams[0].title, "A \"b\" \\c $d\nline");
    EXPECT_EQ(f.streams[1].kind, StreamInfo::kSubtitle);
    EXPECT_EQ(f.streams[1].id, 4);
    EXPECT_STREQ(f.streams[1].language, "und");
    // Cut to the field on a letter boundary: no half of a two-byte letter.
    const std::string title = f.streams[1].title;
    EXPECT_LE(title.size(), 31u);
    EXPECT_EQ(title,
              std::string(CutUtf8("Ünïcödé title that is longer than the field can hold", 31)));
    EXPECT_EQ(std::string(CutUtf8("aaaaaaaaaaaaaaaaaaaaaaaaaaaaaaü", 31)),
              "aaaaaaaaaaaaaaaaaaaaaaaaaaaaaa");

    EXPECT_FALSE(ParseFfprobeFlat("format.duration=\"3.0\"\n", &f));
}

TEST(MakeStreamInfo, ALanguageTagThatLeavesNoLetterIsUnknown) {
    const struct {
        std::string tag, language;
    } cases[] = {
        {"fre", "fre"},
        {"", "und"},
        {std::string(8, '\0'), "und"},
        {std::string(3, '\0') + "eng", "und"},
        {"\xF0" + std::string(9, '\x80'), "und"},  // one letter longer than the field
    };
    for (const auto& c : cases) {
        EXPECT_STREQ(MakeStreamInfo(StreamInfo::kAudio, 1, c.tag, "").language, c.language.c_str())
            << c.language;
    }
}

TEST(ParseFfprobeFlat, NumbersBeyondAnIntReadAsUnknown) {
    const std::string text =
        "streams.stream.0.index=1e300\n"
        "streams.stream.0.codec_type=\"video\"\n"
        "streams.stream.0.width=99999999999\n"
        "streams.stream.0.height=-1e20\n"
        "streams.stream.1.codec_type=\"audio\"\n"
        "streams.stream.1.index=2\n"
        "streams.stream.1.sample_rate=\"4e9\"\n"
        "streams.stream.1.channels=2\n";
    MediaFacts f;
    ASSERT_TRUE(ParseFfprobeFlat(text, &f));
    EXPECT_EQ(f.width, 0);
    EXPECT_EQ(f.height, 0);
    EXPECT_EQ(f.sampleRate, 0);
    EXPECT_EQ(f.channels, 2);
    ASSERT_EQ(f.streams.size(), 1u);
    EXPECT_EQ(f.streams[0].id, 2);
}

TEST(FillBlock, WritesEveryFieldAndAtMostSixteenStreams) {
    MediaFacts f;
    f.videoCodec = std::string(40, 'v');
    f.audioCodec = "mp3";
    f.duration = 59.6;
    f.frameRate = 23.976;
    for (int i = 0; i < 20; ++i) {
        f.streams.push_back(MakeStreamInfo(StreamInfo::kAudio, i, "eng", "t"));
    }
    EngineBlock b{};
    std::memset(static_cast<void*>(&b), 0x55, sizeof b);
    FillBlock(f, b);
    EXPECT_EQ(std::string(b.videoCodec), std::string(31, 'v'));
    EXPECT_STREQ(b.audioCodec, "mp3");
    EXPECT_EQ(b.duration, 60u);
    EXPECT_FLOAT_EQ(b.frameRate, 23.976f);
    EXPECT_EQ(b.streams[15].id, 15);
    EXPECT_EQ(b.width, 0);
    EXPECT_EQ(b.status, 0x55555555);  // the status is written by the caller, last
}

TEST(DecoderScript, PathComesBackFromTheWindowsScript) {
    for (const std::string path :
         {"/media/clip.avi", "C:\\Videos\\my clip.wmv", "/a/\\\\double\\\\/x.mkv",
          "/q/\"quoted\",fps=30.0,convertfps=true)\".mp4", "/ü/日本/ends with \\",
          "/t/\ttab and ' quote.mov"}) {
        SCOPED_TRACE(path);
        const std::optional<std::string> back = ParseDecoderScript(DecoderScript::Text(path));
        ASSERT_TRUE(back.has_value());
        EXPECT_EQ(*back, path);
    }
    EXPECT_EQ(ParseDecoderScript("DirectShowSource(\"/x.avi\",fps=30.0,convertfps=true)\r\n"
                                 "Subtitle(\" \",size=12,x=-1,y=-1)"),
              std::optional<std::string>("/x.avi"));
    for (const std::string notScript :
         {"", "RIFF....AVI ", "directshowsource(\"/x.avi\",fps=30.0)", "DirectShowSource(\"",
          "DirectShowSource(\"/x.avi\")\n\",fps=30.0", "DirectShowSource(\"\",fps=30.0)"}) {
        EXPECT_FALSE(ParseDecoderScript(notScript).has_value()) << notScript;
    }
}

TEST(DecoderScript, FileUriCarriesOnlyHarmlessCharacters) {
    const std::string path = "/v/a b\"c'!d=e\\f,g%h#i?j(k)l;m&n|ü 日.mkv";
    const std::string uri = FileUri(path);
    ASSERT_EQ(uri.rfind("file:///", 0), 0u);
    std::string decoded;
    for (std::size_t i = 7; i < uri.size(); ++i) {
        const char c = uri[i];
        EXPECT_TRUE(std::isalnum(static_cast<unsigned char>(c)) ||
                    std::string_view("-._~/%").find(c) != std::string_view::npos)
            << c;
        if (c == '%') {
            decoded += static_cast<char>(std::stoi(uri.substr(i + 1, 2), nullptr, 16));
            i += 2;
        } else {
            decoded += c;
        }
    }
    EXPECT_EQ(decoded, path);
    EXPECT_EQ(FileUri("rel/x.mkv"),
              FileUri(std::filesystem::current_path().string() + "/rel/x.mkv"));
    // The source goes into one argument; the pipeline words stay apart.
    const std::vector<std::string> argv = GstDecodeCommand(uri, true, false);
    EXPECT_EQ(std::count(argv.begin(), argv.end(), "uri=" + uri), 1);
    EXPECT_EQ(std::count(argv.begin(), argv.end(), "audioconvert"), 0);
}

TEST(DecoderScript, TrimsOfThePipeBecomeOutputOptions) {
    using Argv = std::vector<std::string>;
    const std::pair<Argv, Argv> cases[] = {
        {{"ffmpeg", "-y", "-ss", "1.5", "-t", "2", "-f", "matroska", "-i", "pipe:0", "-c:v", "x",
          "o.avi"},
         {"ffmpeg", "-y", "-f", "matroska", "-i", "pipe:0", "-ss", "1.5", "-t", "2", "-c:v", "x",
          "o.avi"}},
        {{"ffmpeg", "-f", "matroska", "-i", "pipe:0", "-t", "3", "o.avi"},
         {"ffmpeg", "-f", "matroska", "-i", "pipe:0", "-t", "3", "o.avi"}},
        {{"ffmpeg", "-ss", "4", "-i", "file.mkv", "o.avi"},
         {"ffmpeg", "-ss", "4", "-i", "file.mkv", "o.avi"}}};
    for (const auto& [given, expected] : cases) {
        Argv argv = given;
        MoveTrimsAfterPipeInput(&argv);
        EXPECT_EQ(argv, expected);
    }
}

TEST(GstDiscoverer, ReadsTheDiscoverersReport) {
    const std::string text =
        "Analyzing file:///t/x.mkv\n"
        "Done discovering file:///t/x.mkv\n"
        "\n"
        "Properties:\n"
        "  Duration: 0:01:02.023000000\n"
        "  Seekable: yes\n"
        "  Tags: \n"
        "      title: Ignored, Joined\n"
        "      language code: en\n"
        "  container #0: video/x-matroska\n"
        "    Tags:\n"
        "      container format: Matroska\n"
        "    \n"
        "    video #1: video/x-h264, level=(string)1.1, stream-format=(string)avc, "
        "width=(int)160, height=(int)120, framerate=(fraction)25/1\n"
        "      Tags:\n"
        "        video codec: H264\n"
        "        language code: und\n"
        "      \n"
        "      Codec:\n"
        "        video/x-h264, level=(string)1.1\n"
        "      Width: 160\n"
        "      Height: 120\n"
        "      Frame rate: 25/1\n"
        "      Bitrate: 0\n"
        "    audio #2: audio/mpeg, mpegversion=(int)4, framed=(boolean)true, channels=(int)2, "
        "rate=(int)48000\n"
        "      Tags:\n"
        "        language code: en\n"
        "        title: English \"main\"\n"
        "      \n"
        "      Language: en\n"
        "      Channels: 2 (front-left, front-right)\n"
        "      Sample rate: 48000\n"
        "      Bitrate: 128000\n"
        "    audio #3: audio/mpeg, mpegversion=(int)1, layer=(uint)3, channels=(int)1\n"
        "      Language: <unknown>\n"
        "      Channels: 1 (unknown layout)\n"
        "      Sample rate: 44100\n"
        "    subtitles #4: text/x-raw, format=(string)pango-markup\n"
        "      Tags:\n"
        "        language code: de\n"
        "        title: Untertitel\n"
        "      Language: de\n";
    MediaFacts f;
    ASSERT_TRUE(ParseDiscovererOutput(text, &f));
    EXPECT_NEAR(f.duration, 62.023, 1e-6);
    EXPECT_EQ(f.videoCodec, "h264");
    EXPECT_EQ(f.width, 160);
    EXPECT_EQ(f.height, 120);
    EXPECT_DOUBLE_EQ(f.frameRate, 25);
    EXPECT_EQ(f.audioCodec, "aac");
    EXPECT_EQ(f.sampleRate, 48000);
    EXPECT_EQ(f.channels, 2);
    EXPECT_EQ(f.audioBitrate, 128);
    ASSERT_EQ(f.streams.size(), 3u);
    EXPECT_EQ(f.streams[0].id, 1);
    EXPECT_STREQ(f.streams[0].language, "eng");
    EXPECT_STREQ(f.streams[0].title, "English \"main\"");
    EXPECT_STREQ(f.streams[1].language, "und");
    EXPECT_STREQ(f.streams[1].title, "");
    EXPECT_EQ(f.streams[2].kind, StreamInfo::kSubtitle);
    EXPECT_STREQ(f.streams[2].language, "ger");

    EXPECT_FALSE(ParseDiscovererOutput(
        "Analyzing file:///t/r.bin\nDone discovering file:///t/r.bin\n"
        "An error was encountered while discovering the file\n Could not determine type of "
        "stream.\n",
        &f));
}

TEST(GstDiscoverer, CodecNamesAndLanguages) {
    const std::pair<const char*, const char*> codecs[] = {
        {"video/x-h264, stream-format=(string)avc", "h264"},
        {"video/mpeg, mpegversion=(int)2, systemstream=(boolean)false", "mpeg2video"},
        {"video/mpeg, mpegversion=(int)4", "mpeg4"},
        {"audio/mpeg, mpegversion=(int)1, layer=(int)3", "mp3"},
        {"audio/mpeg, mpegversion=(int)1, layer=(int)2", "mp2"},
        {"audio/mpeg, mpegversion=(int)2", "aac"},
        {"video/x-wmv, wmvversion=(int)3, format=(string)WVC1", "vc1"},
        {"video/x-wmv, wmvversion=(int)2", "wmv2"},
        {"audio/x-wma, wmaversion=(int)2", "wmav2"},
        {"video/x-msmpeg, msmpegversion=(int)43", "msmpeg4v3"},
        {"audio/x-raw, format=(string)S16LE", "pcm_s16le"},
        {"audio/x-ac3", "ac3"},
        {"video/x-something-new", "something-new"}};
    for (const auto& [caps, name] : codecs) {
        EXPECT_EQ(CodecNameFromCaps(caps), name) << caps;
    }
    const std::pair<const char*, const char*> languages[] = {
        {"en", "eng"},    {"de", "ger"},  {"fr", "fre"}, {"zh", "chi"},
        {"pt-BR", "por"}, {"spa", "spa"}, {"xx", "und"}, {"", "und"}};
    for (const auto& [code, iso] : languages) {
        EXPECT_EQ(Iso639_2(code), iso) << code;
    }
}

TEST(OutputFile, TemporaryNameKeepsFolderAndExtension) {
    EXPECT_EQ(OutputFile::TemporaryName("/v/out.avi", 42), "/v/.out.avi.part-42.avi");
    EXPECT_EQ(OutputFile::TemporaryName("out.tar.mp4", 7), "./.out.tar.mp4.part-7.mp4");
    EXPECT_EQ(OutputFile::TemporaryName("/v/noext", 1), "/v/.noext.part-1");
    EXPECT_EQ(OutputFile::TemporaryName("/v.d/.hidden", 1), "/v.d/..hidden.part-1");
    // A name that fits must leave a temporary name that fits too.
    const std::string longest(251, 'L');
    const std::string cut = OutputFile::TemporaryName("/v/" + longest + ".mp4", 1234567).substr(3);
    EXPECT_EQ(cut.size(), 255u);
    EXPECT_EQ(cut, "." + std::string(237, 'L') + ".part-1234567.mp4");
    TempDir dir;
    OutputFile out(dir / (longest + ".mp4"));
    std::string error;
    ASSERT_TRUE(out.Reserve(&error)) << error;
    WriteFile(out.temporaryPath(), "done");
    EXPECT_TRUE(out.Commit(&error)) << error;
    EXPECT_EQ(ReadFile(dir / (longest + ".mp4")), "done");
}

TEST(OutputFile, CommitNeverReplacesAndDiscardCleansUp) {
    TempDir dir;
    std::string error;
    {
        OutputFile out(dir / "a.mp4");
        ASSERT_TRUE(out.Reserve(&error)) << error;
        WriteFile(out.temporaryPath(), "new");
        // Something appears under the name while the run goes on.
        WriteFile(dir / "a.mp4", "theirs");
        EXPECT_FALSE(out.Commit(&error));
        EXPECT_NE(error.find("appeared"), std::string::npos) << error;
    }
    EXPECT_EQ(ReadFile(dir / "a.mp4"), "theirs");
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir.path()), {}), 1);
    {
        OutputFile out(dir / "b.mp4");
        ASSERT_TRUE(out.Reserve(&error));
        WriteFile(out.temporaryPath(), "done");
        EXPECT_TRUE(out.Commit(&error)) << error;
    }
    EXPECT_EQ(ReadFile(dir / "b.mp4"), "done");
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir.path()), {}), 2);
    OutputFile missingFolder(dir / "no/such/folder/c.mp4");
    EXPECT_FALSE(missingFolder.Reserve(&error));
}

// Conversion runs of FFmpeg commands written here, independent of the argument translation.
class ConversionRunTest : public ::testing::Test {
protected:
    void SetUp() override { EnsureEngineSandbox(); }

    std::vector<std::string> Encoder(const std::string& input, const std::string& out,
                                     const std::vector<std::string>& more = {}) {
        std::vector<std::string> argv = {"ffmpeg",   "-hide_banner",  "-nostdin",
                                         "-y",       "-progress",     "pipe:1",
                                         "-nostats", "-stats_period", "0.1"};
        argv.insert(argv.end(), more.begin(), more.end());
        argv.insert(argv.end(), {"-i", input, "-c:v", "mpeg4", "-c:a", "mp2", out});
        return argv;
    }
    TempDir dir;
    std::vector<int> posts;
    ConversionHooks Hooks(std::function<bool()> stop = [] { return false; }) {
        return {std::move(stop), [this](int v) { posts.push_back(v); }};
    }
};

TEST_F(ConversionRunTest, ProgressAndCommittedOutput) {
    MakeClip(dir / "in.mkv", 2);
    OutputFile out(dir / "out.avi");
    std::string error;
    ASSERT_TRUE(out.Reserve(&error));
    ConversionJob job{{}, Encoder(dir / "in.mkv", out.temporaryPath()), 2, 0};
    EXPECT_EQ(RunConversion(job, out, Hooks(), &error), 0) << error;
    ASSERT_FALSE(posts.empty());
    EXPECT_TRUE(std::is_sorted(posts.begin(), posts.end()));
    EXPECT_EQ(posts.back(), 10000);
    EXPECT_NEAR(ProbeDuration(dir / "out.avi"), 2.0, 0.2);
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir.path()), {}), 2);
}

TEST_F(ConversionRunTest, StopKillsEveryProgramAndRemovesTheTemporaryFile) {
    MakeClip(dir / "in.mkv", 2);
    OutputFile out(dir / "out.mkv");
    std::string error;
    ASSERT_TRUE(out.Reserve(&error));
    // A decoder that never ends and an encoder that reads it: both must go.
    ConversionJob job;
    job.decoder = {"sh", "-c", "cat \"$0\"; exec sleep 60", dir / "in.mkv"};
    job.encoder = Encoder("pipe:0", out.temporaryPath(), {"-f", "matroska"});
    job.totalSeconds = 60;
    std::atomic<bool> stop{false};
    std::thread stopper([&] {
        std::this_thread::sleep_for(milliseconds(600));
        stop = true;
    });
    const auto start = Clock::now();
    EXPECT_EQ(RunConversion(job, out, Hooks([&] { return stop.load(); }), &error), 2);
    stopper.join();
    EXPECT_LT(Clock::now() - start, milliseconds(600 + 500));
    out.Discard();
    EXPECT_TRUE(ProcessesMentioning(dir.path()).empty());
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir.path()), {}), 1);
}

// The encoder would end "successfully" on the early end of its input: the decoder's failure
// must still fail the run.
TEST_F(ConversionRunTest, DecoderFailureFailsTheRun) {
    MakeClip(dir / "in.mkv", 2);
    for (const std::string script : {"head -c 20000 \"$0\"; echo broken >&2; exit 3", "exit 4"}) {
        SCOPED_TRACE(script);
        posts.clear();
        OutputFile out(dir / "out.mkv");
        std::string error;
        ASSERT_TRUE(out.Reserve(&error));
        ConversionJob job;
        job.decoder = {"sh", "-c", script, dir / "in.mkv"};
        job.encoder = Encoder("pipe:0", out.temporaryPath(), {"-f", "matroska"});
        EXPECT_EQ(RunConversion(job, out, Hooks(), &error), 1);
        EXPECT_NE(error.find("decoder"), std::string::npos) << error;
        out.Discard();
        EXPECT_FALSE(std::filesystem::exists(dir / "out.mkv"));
        EXPECT_EQ(std::find(posts.begin(), posts.end(), 10000), posts.end());
    }
}

TEST_F(ConversionRunTest, EncoderFailureGivesItsLastErrorLines) {
    OutputFile out(dir / "out.avi");
    std::string error;
    ASSERT_TRUE(out.Reserve(&error));
    ConversionJob job{{}, Encoder(dir / "missing.mkv", out.temporaryPath()), 2, 0};
    EXPECT_EQ(RunConversion(job, out, Hooks(), &error), 1);
    EXPECT_NE(error.find("missing.mkv"), std::string::npos) << error;
    out.Discard();
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir.path()), {}), 0);

    OutputFile out2(dir / "out2.avi");
    ASSERT_TRUE(out2.Reserve(&error));
    ConversionJob nothing{{}, {"no-such-encoder-program"}, 2, 0};
    EXPECT_EQ(RunConversion(nothing, out2, Hooks(), &error), 99);
}

}  // namespace
