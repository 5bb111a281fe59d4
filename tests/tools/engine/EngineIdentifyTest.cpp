// The engine's identification run, played from the window's side: the real program, the block,
// the port, argument texts as the window writes them.
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <chrono>
#include <cstring>
#include <filesystem>

#include "EngineHarness.h"
#include "Identify.h"
#include "engine/ArgumentText.h"
#include "engine/DecoderScript.h"
#include "platform/Process.h"

namespace {

using Clock = std::chrono::steady_clock;

std::string Text(const char* field, std::size_t size) {
    // strnlen stops at the field's size, so a text that fills the whole field without a closing
    // zero is still read within bounds.
    return std::string(field, strnlen(field, size));
}

// Two sound tracks and a subtitle track, each with its own language and title.
std::string MakeTrackClip(const TempDir& dir, const std::string& name) {
    const std::string srt = dir / "s.srt";
    WriteFile(srt, "1\n00:00:00,000 --> 00:00:01,000\nHello\n");
    const std::string clip = dir / name;
    // The four -map options fix the stream order: video 0, sound 1 and 2, subtitles 3, which are
    // the ids ExpectTrackClipFacts looks for. The sound tracks differ on purpose: the first is
    // 48000 Hz and made stereo by -ac:a:0, the second 22050 Hz, so facts taken from the wrong
    // track show up.
    EXPECT_EQ(RunTool({"ffmpeg",
                       "-v",
                       "error",
                       "-nostdin",
                       "-f",
                       "lavfi",
                       "-i",
                       "testsrc2=size=160x120:rate=25",
                       "-f",
                       "lavfi",
                       "-i",
                       "sine=f=440:sample_rate=48000",
                       "-f",
                       "lavfi",
                       "-i",
                       "sine=f=660:sample_rate=22050",
                       "-i",
                       srt,
                       "-t",
                       "2",
                       "-map",
                       "0",
                       "-map",
                       "1",
                       "-map",
                       "2",
                       "-map",
                       "3",
                       "-c:v",
                       "libx264",
                       "-preset",
                       "ultrafast",
                       "-c:a",
                       "aac",
                       "-ac:a:0",
                       "2",
                       "-c:s",
                       "srt",
                       "-metadata:s:a:0",
                       "language=eng",
                       "-metadata:s:a:0",
                       "title=Main \"quoted\" mix",
                       "-metadata:s:a:1",
                       "language=fre",
                       "-metadata:s:a:1",
                       "title=Commentaire du réalisateur",
                       "-metadata:s:s:0",
                       "language=ger",
                       "-metadata:s:s:0",
                       "title=Untertitel",
                       clip}),
              0);
    return clip;
}

void ExpectTrackClipFacts(EngineBlock& b, float frameRate) {
    EXPECT_EQ(b.status, 0);
    EXPECT_EQ(Text(b.videoCodec, sizeof b.videoCodec), "h264");
    EXPECT_EQ(Text(b.audioCodec, sizeof b.audioCodec), "aac");
    EXPECT_EQ(b.width, 160);
    EXPECT_EQ(b.height, 120);
    EXPECT_FLOAT_EQ(b.frameRate, frameRate);
    EXPECT_EQ(b.duration, 2u);
    // Rate and channels must be those of the first sound track; the second would give 22050.
    EXPECT_EQ(b.sampleRate, 48000);
    EXPECT_EQ(b.channels, 2);
    struct Expected {
        int32_t kind, id;
        const char* language;
        const char* title;
    } const expected[] = {{StreamInfo::kAudio, 1, "eng", "Main \"quoted\" mix"},
                          {StreamInfo::kAudio, 2, "fre", "Commentaire du réalisateur"},
                          {StreamInfo::kSubtitle, 3, "ger", "Untertitel"}};
    for (std::size_t i = 0; i < std::size(expected); ++i) {
        SCOPED_TRACE(i);
        const StreamInfo& s = b.streams[i];
        EXPECT_EQ(s.kind, expected[i].kind);
        EXPECT_EQ(s.id, expected[i].id);
        EXPECT_EQ(Text(s.language, sizeof s.language), expected[i].language);
        EXPECT_EQ(Text(s.title, sizeof s.title), expected[i].title);
    }
    // The three tracks fill entries 0 to 2; each entry after them must carry the end mark, so a
    // reader that stops at the mark sees exactly these tracks.
    for (int i = 3; i < EngineBlock::kStreams; ++i) {
        EXPECT_EQ(b.streams[i].kind, StreamInfo::kEnd) << i;
    }
}

TEST(EngineIdentify, DescribesTracksOfAMatroskaClip) {
    TempDir dir;
    const std::string clip = MakeTrackClip(dir, "tracks.mkv");
    FakeWindow w;
    w.Prepare(0);
    EXPECT_EQ(w.Run(IdentifyArguments(clip, dir / "test.mpg")), 0);
    ExpectTrackClipFacts(w.block(), 25.0f);
    // The window only wants the facts: nothing is encoded.
    EXPECT_FALSE(IsRegularFile(dir / "test.mpg"));
}

TEST(EngineIdentify, DecoderScriptReportsTheSourceThroughGStreamer) {
    TempDir dir;
    // The name mixes a comma, quotes, an equals sign, a backslash and a non-ASCII letter, so it
    // only survives if the script and the argument text both carry it unchanged.
    const std::string clip = MakeTrackClip(dir, "tracks, \"quoted\",fps=1 \\ ü.mkv");
    DecoderScript script(dir.path(), "buy-00001");
    ASSERT_EQ(script.Write(clip), 1);
    FakeWindow w;
    w.Prepare(0);
    // The engine is given the script, not the clip. Codecs, languages and duration must still be
    // the clip's, while the frame rate is 30 although the clip was made at 25, which tells this
    // path from reading the clip directly.
    EXPECT_EQ(w.Run(IdentifyArguments(script.path(), dir / "test.mpg")), 0);
    EngineBlock& b = w.block();
    EXPECT_EQ(b.status, 0);
    EXPECT_EQ(b.width, 160);
    EXPECT_EQ(b.height, 120);
    EXPECT_FLOAT_EQ(b.frameRate, 30.0f);  // what the script's decoding delivers
    EXPECT_EQ(b.duration, 2u);
    EXPECT_EQ(b.sampleRate, 48000);
    EXPECT_EQ(Text(b.videoCodec, sizeof b.videoCodec), "h264");
    EXPECT_EQ(Text(b.audioCodec, sizeof b.audioCodec), "aac");
    EXPECT_EQ(b.streams[0].kind, StreamInfo::kAudio);
    EXPECT_EQ(Text(b.streams[0].language, 8), "eng");
    EXPECT_EQ(b.streams[1].kind, StreamInfo::kAudio);
    EXPECT_EQ(b.streams[2].kind, StreamInfo::kSubtitle);
}

// What the window must refuse, quickly, whatever the file is.
TEST(EngineIdentify, RefusesWhatDoesNotDecode) {
    TempDir dir;
    const std::string good = dir / "good.mp4";
    MakeClip(good, 2);
    const std::string whole = ReadFile(good);
    std::string random(48 * 1024, '\0');
    // A fixed seed gives the same bytes in every run, so a failure can be repeated. Unsigned
    // arithmetic wraps at 32 bits, and the shift skips the low bits, which repeat soonest in such
    // a generator. The first step gives state 3554416254, shifted 54236, stored as byte 0xDC.
    unsigned state = 12345;
    for (char& c : random) {
        state = state * 1103515245u + 12345u;
        c = static_cast<char>(state >> 16);
    }
    WriteFile(dir / "random.avi", random);
    // ffmpeg by default writes the index of an MP4 at its end, so the first half holds picture
    // data without the table needed to find it.
    WriteFile(dir / "truncated.mp4", whole.substr(0, whole.size() / 2));
    const std::string mkv = dir / "good.mkv";
    MakeClip(mkv, 2);
    WriteFile(dir / "header-only.mkv", ReadFile(mkv).substr(0, 700));
    WriteFile(dir / "empty.mp4", "");
    // Nothing ever writes to this pipe, so an engine that opened it for reading in the ordinary
    // way would block; the time limit below catches that.
    ASSERT_EQ(::mkfifo((dir / "pipe.mp4").c_str(), 0600), 0);
    ASSERT_EQ(::mkdir((dir / "folder.mp4").c_str(), 0700), 0);
    DecoderScript script(dir.path(), "00002");
    // The script itself is written properly and only its source is unusable, so the refusal has to
    // come from running it.
    ASSERT_EQ(script.Write(dir / "random.avi"), 1);
    const std::string scriptToRandom = script.path();

    // The last name is never created and stands for a file that does not exist. Each name gets a
    // new window, so no block or progress carries over from the one before.
    for (const std::string name : {"random.avi", "truncated.mp4", "header-only.mkv", "empty.mp4",
                                   "pipe.mp4", "folder.mp4", "missing.mp4"}) {
        SCOPED_TRACE(name);
        FakeWindow w;
        w.Prepare(0);
        const auto start = Clock::now();
        // A timeout returns -1, which also differs from 0, but Wait reports it as a failure of its
        // own and the 3 second limit would be broken too.
        EXPECT_NE(w.Run(IdentifyArguments(dir / name, dir / "test.mpg"), 10000), 0);
        EXPECT_LT(Clock::now() - start, std::chrono::seconds(3));
        EXPECT_EQ(w.block().status, EngineBlock::kStatusFailed);
        // Prepare left the width at zero, so this and the next check catch an engine that wrote
        // some facts before it gave up.
        EXPECT_EQ(w.block().width, 0);
        EXPECT_EQ(w.block().streams[0].kind, StreamInfo::kEnd);
    }
    FakeWindow w;
    w.Prepare(0);
    EXPECT_NE(w.Run(IdentifyArguments(scriptToRandom, dir / "test.mpg"), 10000), 0);
    EXPECT_EQ(w.block().status, EngineBlock::kStatusFailed);
}

// A transport stream cut in the middle of a group of pictures: the first packets decode to
// nothing, the next key frame does.
TEST(EngineIdentify, AcceptsAStreamCutBetweenKeyFrames) {
    TempDir dir;
    // At 25 frames a second, 6 seconds are 150 frames with a key frame at least every 50, so the
    // stream has further key frames after the cut.
    ASSERT_EQ(RunTool({"ffmpeg", "-v", "error", "-nostdin", "-f", "lavfi", "-i",
                       "testsrc2=size=160x120:rate=25", "-t", "6", "-c:v", "libx264", "-g", "50",
                       "-bf", "0", dir / "whole.ts"}),
              0);
    const std::string whole = ReadFile(dir / "whole.ts");
    // Transport stream packets are 188 bytes long. Cutting at a whole packet keeps the rest
    // aligned: of 1000 packets the first 250 go, and the copy starts at byte 47000.
    const std::size_t packets = whole.size() / 188;
    WriteFile(dir / "cut.ts", whole.substr(188 * (packets / 4)));
    FakeWindow w;
    w.Prepare(0);
    EXPECT_EQ(w.Run(IdentifyArguments(dir / "cut.ts", dir / "test.mpg")), 0);
    EXPECT_EQ(w.block().status, 0);
    EXPECT_EQ(std::string(w.block().videoCodec), "h264");
}

TEST(EngineIdentify, NamesThatLookLikeOptionsOrHoldQuotes) {
    TempDir dir;
    // These names reach the engine behind the folder's path, so the dash is not the first
    // character of the argument; the bare form is tried after the loop.
    for (const std::string name : {"with blank.mp4", "say \"cheese\".mp4", "-leading dash.mp4",
                                   "Größe – 日本語.mp4", "a:b\\c'd.mp4"}) {
        SCOPED_TRACE(name);
        MakeClip(dir / name, 1);
        FakeWindow w;
        w.Prepare(0);
        EXPECT_EQ(w.Run(IdentifyArguments(dir / name, dir / "test.mpg")), 0);
        EXPECT_EQ(w.block().status, 0);
        EXPECT_EQ(w.block().duration, 1u);
        EXPECT_EQ(w.block().width, 160);
    }
    // A relative name starting with '-' from the engine's working folder.
    MakeClip(dir / "-x.mp4", 1);
    FakeWindow w;
    w.Prepare(0);
    // Here input and output are bare relative names. The command is built by hand and run through
    // RunProgram, which returns stderr for the failure message; the window only lends its block.
    const std::string text =
        " -sfm " + QuoteArgument(w.blockName()) + IdentifyArguments("-x.mp4", "test.mpg");
    std::vector<std::string> argv = SplitArgumentText(text);
    argv.insert(argv.begin(), std::string(std::getenv("PROGRAM_DIR")) + "/rav");
    // The working folder belongs to the whole process and is inherited by the child. It is put
    // back right after the run, before the checks and before the temporary folder is removed.
    const std::filesystem::path before = std::filesystem::current_path();
    std::filesystem::current_path(dir.path());
    const ProgramResult r = RunProgram(argv, 30000);
    std::filesystem::current_path(before);
    EXPECT_EQ(r.exitCode, 0) << r.err;
    EXPECT_EQ(w.block().status, 0);
}

TEST(EngineIdentify, ArgumentAndBlockFailures) {
    FakeWindow w;
    w.Prepare(0);
    const std::string rav = std::string(std::getenv("PROGRAM_DIR")) + "/rav";
    // An option the engine does not know: named on stderr, status 1 in the block.
    ProgramResult r = RunProgram({rav, "-sfm", w.blockName(), "-frobnicate", "x.mp4"}, 10000);
    EXPECT_EQ(r.exitCode, 1);
    EXPECT_NE(r.err.find("-frobnicate"), std::string::npos) << r.err;
    EXPECT_EQ(w.block().status, EngineBlock::kStatusFailed);
    // No block of that name.
    r = RunProgram({rav, "-sfm", w.blockName() + "-gone", "-endpos", "3", "x.mp4", "-o", "y"},
                   10000);
    EXPECT_EQ(r.exitCode, 1);
    EXPECT_NE(r.err.find("block"), std::string::npos) << r.err;
}

// The same program under its other name.
TEST(EngineIdentify, DedeIsTheSameEngine) {
    TempDir dir;
    MakeClip(dir / "c.mp4", 1);
    FakeWindow w;
    w.Prepare(0);
    // Run has no parameter for the program and would start "rav", so Start and Wait are called
    // separately. The ASSERT ends the test before Wait when no process was started.
    ASSERT_TRUE(w.Start(IdentifyArguments(dir / "c.mp4", dir / "test.mpg"), "dede"));
    EXPECT_EQ(w.Wait(), 0);
    EXPECT_EQ(w.block().status, 0);
    EXPECT_EQ(w.block().width, 160);
}

}  // namespace
