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
#include "DecoderScriptInput.h"
#include "DiscoveredSource.h"
#include "EngineHarness.h"
#include "GstMedia.h"
#include "Identify.h"
#include "OutputFile.h"
#include "ProgressReader.h"
#include "ProgressReporter.h"
#include "engine/CpuLimiter.h"
#include "engine/DecoderScript.h"
#include "engine/GroupCpuTotal.h"
#include "engine/SessionCpuTotal.h"
#include "platform/Process.h"
#include "platform/ProcessTimes.h"

namespace {

using Clock = std::chrono::steady_clock;
using std::chrono::milliseconds;

// Lines with N/A or a negative time move nothing. 1500000 reads as 1.5 s, and the out_time_ms line
// after it repeats the same number of microseconds, so it is no new step. 2250000 under
// out_time_ms alone gives 2.25, and progress=end makes Feed return true once more at the same
// time. That is why small pieces give 1.5, 2.25, 2.25, while one piece with the whole text gives a
// single true and leaves the last value.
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
            // substr shortens the last piece at the end of the text, so the text's length need not
            // be a multiple of the piece.
            if (r.Feed(std::string_view(text).substr(at, piece))) {
                seen.push_back(r.outSeconds());
            }
        }
        EXPECT_EQ(seen, expected);
        EXPECT_TRUE(r.ended());
    }
    // A new reader, because the ones above have ended. The later but smaller 3000000 must leave
    // the 4.0 in place, and without a progress=end line the reader does not count as ended.
    ProgressReader r;
    r.Feed("out_time_us=4000000\n");
    r.Feed("out_time_us=3000000\n");  // never back
    EXPECT_DOUBLE_EQ(r.outSeconds(), 4.0);
    EXPECT_FALSE(r.ended());
}

TEST(ProgressReader, DropsAnOverlongLineWholeHoweverItArrives) {
    // Cut at 4096 bytes, the line would read as 9 seconds.
    const std::string overlong = "out_time_us=" + std::string(4077, '0') + "9000000x\n";
    // The line after the overlong one must be read normally again: dropping ends at the newline,
    // or progress=end would be lost with it. The piece sizes put the cut inside the line, exactly
    // at the limit, one past it, and nowhere.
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

// Values are ten-thousandths of the total: 1.0 of 10 seconds is 1000. At 120 ms the report says
// 2.5, but 3.0 has been seen, so 3000 is posted. At 300 ms the 12.0 lies beyond the total and is
// capped at 9999, because 10000 is left to Finish. The smaller values after it change nothing.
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
    // The interval is long over, but no newer value waits, so a Tick must not repeat the last
    // post.
    rep.Tick(t0 + milliseconds(600));
    EXPECT_EQ(posts.size(), 3u);
    rep.Finish();
    EXPECT_EQ(posts.back(), 10000);

    std::vector<int> unknown;
    // With a total of 0 there is no share to compute: Update posts nothing, and Finish still
    // reports the end.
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
    // 20 comes 30 ms after the first post and is held. The Tick at 60 ms is still too early, and
    // the one at exactly 100 ms posts 2000, so the interval counts as over when it is just
    // reached. Without Tick the value would wait for another Update.
    rep.Update(20, t0 + milliseconds(30));
    rep.Tick(t0 + milliseconds(60));
    rep.Tick(t0 + milliseconds(100));
    EXPECT_EQ(posts, (std::vector<int>{1000, 2000}));
    rep.Update(30, t0 + milliseconds(110));
    rep.Flush();  // the encoder's last report does not wait for the interval
    EXPECT_EQ(posts, (std::vector<int>{1000, 2000, 3000}));
}

// Gives fractions of a millisecond, so that the comparisons with a tolerance below do not work on
// rounded values.
double Ms(Clock::duration d) {
    return std::chrono::duration<double, std::milli>(d).count();
}

// Simulated time and a simulated group that uses `rate` processors whenever it is not stopped,
// with the engine waking up late by a varying amount: the processor time used, counting the
// pause owed at the end, is the asked share of what full speed would use over the same time,
// and the group is not stopped and continued more often than once a period.
TEST(CpuLimiter, HoldsTheAskedShareOfTheProcessorTime) {
    // Usage 0 and the unknown value 7 both mean full speed. 1 and 2 ask for 85 % and 70 %.
    for (const auto& [usage, share] :
         {std::pair{0, 1.0}, std::pair{1, 0.85}, std::pair{2, 0.70}, std::pair{7, 1.0}}) {
        for (const int totalMs : {400, 2345, 10000}) {
            for (const double rate : {0.6, 1.0, 3.5}) {
                SCOPED_TRACE(std::to_string(usage) + " " + std::to_string(totalMs) + " " +
                             std::to_string(rate));
                // The limiter reads this variable through the callback, so each addition in the
                // loop below is what its next look at the processor time finds.
                Clock::duration used{};
                CpuLimiter limiter(
                    usage, [&] { return used; }, milliseconds(1000));
                EXPECT_EQ(limiter.active(), share < 1);
                const auto start = Clock::now();
                auto now = start;
                // Starting from kResume makes the first signal necessarily a pause: a group that
                // has not been stopped must not be told to continue.
                int last = CpuLimiter::kResume, stops = 0;
                unsigned jitter = 1;
                while (now - start < milliseconds(totalMs)) {
                    if (const int s = limiter.Step(now); s != 0) {
                        EXPECT_NE(s, last);  // STOP and CONT alternate
                        last = s;
                        stops += s == CpuLimiter::kPause;
                    }
                    // A fixed pseudo-random sequence, so that a failure can be repeated. Unsigned
                    // overflow wraps by definition, and the steps come out between 1 and 40 ms.
                    jitter = jitter * 1103515245u + 12345u;
                    const auto step = milliseconds(1 + (jitter >> 16) % 40);
                    // The state that Step left holds for the whole following step. A slice that
                    // ends in the middle of it therefore runs on until the next wake-up, which is
                    // the lateness that the limiter has to make up for.
                    if (!limiter.paused()) {
                        used += std::chrono::duration_cast<Clock::duration>(step * rate);
                    }
                    now += step;
                }
                // The pause still owed counts as time passed. At 70 %, 400 ms of running never
                // reach the end of a 700 ms slice, so nothing is paused yet. About 171 ms are
                // owed, and 400 / 571 is the asked 0.70.
                const double fullSpeed = Ms(now - start + limiter.Owed(now)) * rate;
                EXPECT_NEAR(Ms(used) / fullSpeed, share, 0.005);
                // One pause for each period begun: a run of 2345 ms may be stopped three times at
                // most.
                EXPECT_LE(stops, totalMs / 1000 + 1);
            }
        }
    }
}

// The engine wakes at the listed moments (ms after its first look), the group having used the
// listed processor time by then, and after each Step reads when the next change is due and
// what pause is owed. A late wake-up must neither lose nor double pause: its extra running is
// paid in the same pause, its extra pause credited to the next one, so that a pause that is
// not owed any more is skipped rather than sent as a stop.
TEST(CpuLimiter, ScheduleFollowsTheProcessorTimeUsed) {
    // Marks a wake-up after which no change is due. The limiter itself says that with the largest
    // time point.
    constexpr int kNever = -1;
    // Times are milliseconds from the first look, and cpu is the group's total so far, not what
    // was used since the wake-up before. signal is what Step must return, with 0 for no change.
    struct Wake {
        int at, cpu, signal, nextChange;
        double owed;
    };
    // A run of r ms owes r * (1 - share) / share of pause: 700 ms owe 300 at 70 %, and 850 ms owe
    // 150 at 85 %. In a case with periodMs 0 the limiter is built without a period.
    struct Case {
        const char* name;
        int usage, periodMs;
        // Must be in order of time, because one limiter goes through them all and what it owes
        // carries over from wake to wake.
        std::vector<Wake> wakes;
    };
    // In the first case the engine wakes at 1400 instead of 700. 1400 ms of running owe 600, so
    // the pause lasts until 2000, and the 140 ms used after that owe 60. In the second, the pause
    // should end at 1000 but ends at 1500, a credit of 500. The slice up to 2200 owes 300, which
    // leaves 200 of credit and needs no stop. The slice up to 2900 owes 300 again, of which only
    // 100 remain to be paused.
    const Case cases[] = {
        {"a late slice end lengthens its pause",
         2,
         1000,
         {{0, 0, 0, 700, 0},
          {1400, 1400, CpuLimiter::kPause, 2000, 600},
          {1999, 1400, 0, 2000, 1},
          {2000, 1400, CpuLimiter::kResume, 2700, 0},
          {2140, 1540, 0, 2700, 60}}},
        {"a late pause end shortens the next pause, down to none",
         2,
         1000,
         {{0, 0, 0, 700, 0},
          {700, 700, CpuLimiter::kPause, 1000, 300},
          {1500, 700, CpuLimiter::kResume, 2200, 0},
          {2200, 1400, 0, 2900, 0},
          {2900, 2100, CpuLimiter::kPause, 3000, 100},
          {3000, 2100, CpuLimiter::kResume, 3700, 0}}},
        {"a group that uses less than its share owes less",
         2,
         1000,
         {{0, 0, 0, 700, 0},
          {700, 1400, CpuLimiter::kPause, 1000, 300},
          {1000, 1400, CpuLimiter::kResume, 1700, 0},
          {1700, 2800, CpuLimiter::kPause, 2000, 300},
          {2000, 2800, CpuLimiter::kResume, 2700, 0},
          {2700, 4200, CpuLimiter::kPause, 3000, 300},
          {3000, 4200, CpuLimiter::kResume, 3700, 0},
          {3700, 4550, 0, 4400, 0},  // a quarter of its rate: 450 ms of credit
          {4400, 5950, 0, 5100, 0},
          {5100, 7350, CpuLimiter::kPause, 5250, 150}}},
        {"credit lasts one slice at most",
         2,
         1000,
         {{0, 0, 0, 700, 0},
          {700, 700, CpuLimiter::kPause, 1000, 300},
          {1000, 700, CpuLimiter::kResume, 1700, 0},
          {3000, 700, 0, 3700, 0},  // idle for two seconds
          {3700, 1400, 0, 4400, 0},
          {4400, 2100, 0, 5100, 0},
          {5100, 2800, CpuLimiter::kPause, 5300, 200}}},
        {"a process that ends in a pause leaves the rest of it owed",
         2,
         1000,
         {{0, 0, 0, 700, 0}, {700, 700, CpuLimiter::kPause, 1000, 300}, {800, 700, 0, 1000, 200}}},
        {"a run shorter than a slice owes for its own rate",
         2,
         1000,
         {{0, 0, 0, 700, 0}, {70, 140, 0, 700, 30}}},
        {"85 % of each period",
         1,
         1000,
         {{0, 0, 0, 850, 0}, {850, 850, CpuLimiter::kPause, 1000, 150}}},
        {"quarter-second periods unless asked",
         2,
         0,
         {{0, 0, 0, 175, 0}, {175, 350, CpuLimiter::kPause, 250, 75}}},
        {"full speed never stops", 0, 1000, {{0, 0, 0, kNever, 0}, {5000, 9000, 0, kNever, 0}}},
        {"an unknown value runs at full speed", 3, 1000, {{0, 0, 0, kNever, 0}}},
    };
    // A fixed start instead of the clock's present time: the schedule depends only on the times
    // handed in, so each run of the test computes the same values.
    const auto t0 = Clock::time_point(std::chrono::hours(1));
    // Idle time earns credit too, but at most one slice of it. In the case with two idle seconds
    // only 700 ms are kept. The slices that end at 3700 and 4400 use 300 each, which leaves 100,
    // so the slice that ends at 5100 owes 200 and the pause ends at 5300.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Clock::duration used{};
        int reads = 0;
        auto source = [&] {
            ++reads;
            return used;
        };
        // Leaving the period out tests the limiter's own default, which the 175 ms slice and the
        // 75 ms pause show to be 250 ms.
        CpuLimiter limiter = c.periodMs > 0 ? CpuLimiter(c.usage, source, milliseconds(c.periodMs))
                                            : CpuLimiter(c.usage, source);
        bool stopped = false;
        for (const Wake& w : c.wakes) {
            SCOPED_TRACE(w.at);
            const auto now = t0 + milliseconds(w.at);
            // Must be set before Step, which reads it through the source.
            used = milliseconds(w.cpu);
            EXPECT_EQ(limiter.Step(now), w.signal);
            // A signal of 0 means no change, so the state before it goes on. Comparing paused()
            // with this catches a limiter whose state and signals part.
            stopped = w.signal == 0 ? stopped : w.signal == CpuLimiter::kPause;
            EXPECT_EQ(limiter.paused(), stopped);
            if (w.nextChange == kNever) {
                EXPECT_EQ(limiter.nextChange(), Clock::time_point::max());
            } else {
                EXPECT_NEAR(Ms(limiter.nextChange() - t0), w.nextChange, 0.001);
            }
            // Owed is asked at the same moment as Step, so during a pause it is what is left of
            // it: 200 ms at 800 in a pause that ends at 1000.
            EXPECT_NEAR(Ms(limiter.Owed(now)), w.owed, 0.001);
        }
        if (!limiter.active()) {
            EXPECT_EQ(reads, 0);  // a full-speed run never looks at the processor time
        }
    }
}

// Readings of a group's living members; a member that is gone keeps what it had used, and a
// new process under an old number adds to it.
TEST(GroupCpuTotal, NeverGoesBackWhenMembersEnd) {
    using std::chrono::nanoseconds;
    struct Reading {
        std::vector<ProcessCpuTime> members;
        long long totalMs;
    };
    // When 10 is gone, its last 250 ms stay: 250 + 60 = 310. In the sixth reading 11 shows 20 ms
    // after 60. The time of one process cannot shrink, so this is a new one, and the 60 are kept
    // beside it: 250 + 60 + 5 + 20 = 335. The members also change places there, so they have to be
    // matched by number and not by position.
    const std::vector<Reading> readings = {
        {{}, 0},
        {{{10, milliseconds(100)}, {11, milliseconds(30)}}, 130},
        {{{10, milliseconds(250)}, {11, milliseconds(40)}}, 290},
        {{{11, milliseconds(60)}}, 310},  // 10 ended
        {{{11, milliseconds(60)}, {12, milliseconds(5)}}, 315},
        {{{12, milliseconds(5)}, {11, milliseconds(20)}}, 335},  // 11 again, a new process
        {{}, 335},
    };
    // One total takes all the readings in turn. Each expected value depends on the readings before
    // it.
    GroupCpuTotal total;
    for (std::size_t i = 0; i < readings.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(total.Update(readings[i].members), milliseconds(readings[i].totalMs));
    }
}

// Readings of sessions' living members (pid, own time, parent, collected children's time): an
// ended member whose parent is a member shows in the parent's collected time, whole; one whose
// parent is none keeps what it had; a child too short to be seen counts through its parent.
TEST(SessionCpuTotal, CountsEveryProcessOnceThroughWhoeverCollectedIt) {
    // Parent 1 is in none of the readings, so a process with that parent has no member that could
    // collect its time.
    const auto m = [](int pid, long long ownMs, int parent, long long collectedMs) {
        return ProcessCpuTime{pid, milliseconds(ownMs), parent, milliseconds(collectedMs)};
    };
    struct Reading {
        std::vector<ProcessCpuTime> members;
        long long totalMs;
    };
    // 11 was last seen with 100 ms. Once it has ended, the 130 collected by 10 contain these and
    // the 30 that followed, so the sum is 6 + 130 = 136, and adding the 100 again would count them
    // twice. Later 12 is seen with 40 ms and then collected: the collected time goes from 150 to
    // 200, and 7 + 200 = 207 holds its 40 and 10 more.
    const std::vector<Reading> readings = {
        {{m(10, 5, 1, 0), m(11, 100, 10, 0)}, 105},
        // 11 ended after its last reading with 30 ms more, and 10 collected it
        {{m(10, 6, 1, 130)}, 136},
        // a child of 10 that lived between two readings
        {{m(10, 6, 1, 150)}, 156},
        // 10 collects 12, which it had started and which was seen; 12 is gone
        {{m(10, 6, 1, 150), m(12, 40, 10, 0)}, 196},
        {{m(10, 7, 1, 200)}, 207},
        // 10 ended, its parent no member: it keeps what it had with all it collected
        {{}, 207},
        {{m(20, 10, 1, 0)}, 217},
        // a reading taken while 20 collects a child: neither shows the child
        {{m(20, 10, 1, 0)}, 217},
    };
    // As for the group total, the object has to live through all the readings, because what ended
    // members had used is known only from earlier ones.
    SessionCpuTotal total;
    for (std::size_t i = 0; i < readings.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(total.Update(readings[i].members), milliseconds(readings[i].totalMs));
    }
}

// The readings of a real group: a busy child's time grows, and stays counted once it is gone.
TEST(GroupCpuTotal, CountsARealGroupsBusyChild) {
    ChildProcess busy;
    std::string error;
    SpawnOptions options;
    // A group of its own, so that the readings hold the busy shell and not the test program.
    options.group = SpawnOptions::kNewGroup;
    // The loop never ends by itself. If an assertion leaves the test early, the destructor of busy
    // has to end it, or it would keep a processor busy.
    options.killOnDestroy = true;
    ASSERT_TRUE(busy.Start({"sh", "-c", "while :; do :; done"}, options, &error)) << error;
    GroupCpuTotal total;
    std::chrono::nanoseconds seen{};
    // On a loaded machine the child may need much longer than 100 ms to get that much processor
    // time. The deadline only keeps a broken reading from looping forever.
    const auto until = Clock::now() + milliseconds(3000);
    while (seen < milliseconds(100) && Clock::now() < until) {
        std::this_thread::sleep_for(milliseconds(20));
        seen = total.Update(GroupCpuTimes(busy.group()));
    }
    EXPECT_GE(seen, milliseconds(100));
    // A group number that cannot exist gives an empty list and no error.
    EXPECT_TRUE(GroupCpuTimes(-1).empty());
    busy.Kill();
    // After Kill the group has no living member, so the Update below gets an empty list. The total
    // must still hold what was seen before.
    EXPECT_TRUE(GroupCpuTimes(busy.group()).empty());
    EXPECT_GE(total.Update(GroupCpuTimes(busy.group())), seen);
}

TEST(ParseFfprobeJson, ReadsStreamsTagsAndEscapes) {
    const std::string text = R"({
        "frames": [{"media_type": "audio"}, {"media_type": "video"}],
        "streams": [
            {"index": 0, "codec_name": "mjpeg", "codec_type": "video", "width": 300,
             "disposition": {"attached_pic": 1}},
            {"index": 1, "codec_name": "h264", "codec_type": "video", "width": 1280,
             "height": 720, "avg_frame_rate": "0/0", "r_frame_rate": "30000/1001",
             "bit_rate": "N/A", "duration": "12.5", "disposition": {"attached_pic": 0},
             "tags": {"BPS": "2500000"}},
            {"index": 2, "codec_name": "ac3", "codec_type": "audio", "sample_rate": "48000",
             "channels": 6, "bit_rate": "448000",
             "tags": {"language": "jpn", "title": "A \"b\" \\c $d\nline"}},
            {"index": 3, "codec_type": "data"},
            {"index": 4, "codec_name": "ass", "codec_type": "subtitle",
             "tags": {"TITLE": "Ünïcödé title that is longer than the field can hold"}}
        ],
        "format": {"duration": "N/A"}
    })";
    // Several values of this input are missing where they are looked for first. The average frame
    // rate is 0/0, so 30000/1001 is used. The video's bit_rate is N/A, so its BPS tag counts,
    // 2500000 as 2500 kbit/s. The format has no duration, so the stream's 12.5 is taken.
    MediaFacts f;
    ASSERT_TRUE(ParseFfprobeJson(text, &f));
    // Both entries of "frames" count, the audio one as well as the video one.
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
    // The list holds audio and subtitle tracks only. The two video streams and the data stream are
    // left out, and the ids stay ffprobe's own indexes, 2 and 4, rather than positions in the
    // list.
    ASSERT_EQ(f.streams.size(), 2u);
    EXPECT_EQ(f.streams[0].kind, StreamInfo::kAudio);
    EXPECT_EQ(f.streams[0].id, 2);
    EXPECT_STREQ(f.streams[0].language, "jpn");
    EXPECT_STREQ(f.streams[0].title, "A \"b\" \\c $d\nline");
    EXPECT_EQ(f.streams[1].kind, StreamInfo::kSubtitle);
    EXPECT_EQ(f.streams[1].id, 4);
    // The stream has a title but no language tag. Its title stands under TITLE in capitals, and is
    // found all the same.
    EXPECT_STREQ(f.streams[1].language, "und");
    // Cut to the field on a letter boundary: no half of a two-byte letter.
    const std::string title = f.streams[1].title;
    EXPECT_LE(title.size(), 31u);
    EXPECT_EQ(title,
              std::string(CutUtf8("Ünïcödé title that is longer than the field can hold", 31)));
    // Thirty letters of one byte and one of two make 32 bytes. A cut at 31 would leave half of the
    // last letter, so the whole letter goes and 30 bytes remain.
    EXPECT_EQ(std::string(CutUtf8("aaaaaaaaaaaaaaaaaaaaaaaaaaaaaaü", 31)),
              "aaaaaaaaaaaaaaaaaaaaaaaaaaaaaa");

    // Valid JSON with a duration is still no media file when it has no list of streams.
    EXPECT_FALSE(ParseFfprobeJson(R"({"format": {"duration": "3.0"}})", &f));
}

TEST(MakeStreamInfo, ALanguageTagThatLeavesNoLetterIsUnknown) {
    // The tags are std::string because two of them begin with zero bytes, where a plain C string
    // would end. Such a tag reads as empty in the block's field, so it has to become "und". The
    // last one is a lead byte with nine continuation bytes: cutting it on a letter boundary leaves
    // nothing.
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

TEST(ParseFfprobeJson, NumbersBeyondAnIntReadAsUnknown) {
    const std::string text = R"({"streams": [
        {"index": 1e300, "codec_type": "video", "width": 99999999999, "height": -1e20},
        {"codec_type": "audio", "index": 2, "sample_rate": "4e9", "channels": 2}]})";
    // Converting a floating-point number that does not fit into an int is undefined in C++, so the
    // range has to be checked first. That holds for numbers written as strings too: "4e9" is above
    // 2147483647 and reads as 0. One bad value does not spoil its stream, whose two channels are
    // still read.
    MediaFacts f;
    ASSERT_TRUE(ParseFfprobeJson(text, &f));
    EXPECT_EQ(f.width, 0);
    EXPECT_EQ(f.height, 0);
    EXPECT_EQ(f.sampleRate, 0);
    EXPECT_EQ(f.channels, 2);
    ASSERT_EQ(f.streams.size(), 1u);
    EXPECT_EQ(f.streams[0].id, 2);
}

TEST(ParseFfprobeJson, ReadsTheTurnAndTheBlockShowsTheDisplayedSize) {
    // ffprobe states the display matrix's counterclockwise angle; a player turns the other way.
    const struct {
        // This text is pasted behind the field_order entry, so it has to begin with a comma. The
        // empty text leaves the stream without side data.
        const char* sideData;
        // The rotation is clockwise: -90 from ffprobe becomes 90, and 90 becomes 270. Both signs
        // of 180 mean the same turn. A quarter turn swaps width and height in the block, a half
        // turn does not. An angle beyond all range counts as no turn.
        int rotation, blockWidth, blockHeight;
    } cases[] = {
        {"", 0, 1280, 720},
        {R"(, "side_data_list": [{"rotation": -90}])", 90, 720, 1280},
        {R"(, "side_data_list": [{"rotation": 90}])", 270, 720, 1280},
        {R"(, "side_data_list": [{"rotation": 180}])", 180, 1280, 720},
        {R"(, "side_data_list": [{"rotation": -180}])", 180, 1280, 720},
        {R"(, "side_data_list": [{}, {"rotation": "-90"}])", 90, 720, 1280},
        {R"(, "side_data_list": [{"rotation": 1e300}])", 0, 1280, 720},
    };
    for (const auto& c : cases) {
        const std::string text = std::string(R"({"streams": [{"codec_type": "video", "width": 1280,
            "height": 720, "sample_aspect_ratio": "64:45", "pix_fmt": "yuv420p10le",
            "field_order": "tt")") +
                                 c.sideData + "}]}";
        MediaFacts f;
        ASSERT_TRUE(ParseFfprobeJson(text, &f)) << text;
        EXPECT_EQ(f.rotation, c.rotation) << c.sideData;
        EXPECT_EQ(f.width, 1280);  // the stored frame stays as it is
        // The shape of the pixels is only recorded. The block's sizes above are the stored ones,
        // turned but not stretched by 64:45.
        EXPECT_EQ(f.sarNum, 64);
        EXPECT_EQ(f.sarDen, 45);
        EXPECT_EQ(f.pixelFormat, "yuv420p10le");
        EXPECT_TRUE(f.Interlaced());
        EngineBlock block{};
        // The swap for display happens here and not in the parser: the facts keep 1280 while the
        // block gets 720 for a quarter turn.
        FillBlock(f, block);
        EXPECT_EQ(block.width, c.blockWidth) << c.sideData;
        EXPECT_EQ(block.height, c.blockHeight) << c.sideData;
    }
    MediaFacts f;
    ASSERT_TRUE(ParseFfprobeJson(R"({"streams": [{"codec_type": "video", "width": 64,
        "sample_aspect_ratio": "0:1", "field_order": "unknown"}]})",
                                 &f));
    // ffprobe writes 0:1 when the shape of the pixels is not known. Taken as it is, it would give
    // pixels without width, so it becomes 1:1.
    EXPECT_EQ(f.sarNum, 1);
    EXPECT_EQ(f.sarDen, 1);
    EXPECT_FALSE(f.Interlaced());
}

// The title mixes both encodings: two single Latin-1 bytes, and quotation marks that are proper
// UTF-8. Only the bytes that form no valid sequence may be converted, or the quotation marks would
// turn into three letters each. The literal is split after \xDF because the following e is a
// hexadecimal digit and would become part of the escape.
TEST(ParseFfprobeJson, TagsThatAreNotUtf8AreReadAsLatin1) {
    // ffprobe copies a tag's bytes as they are; one old Latin-1 title must not lose the file.
    const std::string text =
        "{\"streams\": [{\"codec_type\": \"audio\", \"index\": 1, "
        "\"tags\": {\"title\": \"Gr\xFC\xDF"
        "e \xE2\x80\x9Cok\xE2\x80\x9D\"}}]}";
    MediaFacts f;
    ASSERT_TRUE(ParseFfprobeJson(text, &f));
    ASSERT_EQ(f.streams.size(), 1u);
    EXPECT_STREQ(f.streams[0].title, "Grüße “ok”");
    // The last two are valid JSON of the wrong shape, a list at the top and a number in place of
    // the streams. They are refused like text that does not parse.
    for (const char* broken : {"", "not json", "{\"streams\": [", "[1, 2]", "{\"streams\": 5}"}) {
        EXPECT_FALSE(ParseFfprobeJson(broken, &f)) << broken;
    }
}

TEST(ReadPacketBitrates, FillsOnlyWhatTheContainerLeftUnknown) {
    // Matroska and WebM state no bitrate: 10 video packets of 5,000 bytes over one second.
    std::string packets = R"({"packets": [)";
    for (int i = 0; i < 10; ++i) {
        // Ten packets begin at 0.0 to 0.9 and the last one lasts 0.1, so they span one second. The
        // video's 50,000 bytes are 400,000 bits, or 400 kbit/s, and the audio's 16,000 bytes give
        // 128.
        packets += R"({"stream_index": 0, "pts_time": ")" + std::to_string(i / 10.0) +
                   R"(", "duration_time": "0.1", "size": "5000"},)";
        packets += R"({"stream_index": 1, "pts_time": ")" + std::to_string(i / 10.0) +
                   R"(", "duration_time": "0.1", "size": "1600"},)";
    }
    // A packet without a time cannot be placed in the span. If its bytes were counted, they would
    // add about 8,000 kbit/s to the video.
    packets += R"({"stream_index": 0, "pts_time": "N/A", "size": "999999"}]})";
    MediaFacts f;
    f.hasVideo = f.hasAudio = true;
    // Packets carry only a stream number, so the two indexes have to be set before the call to
    // tell video from audio.
    f.videoIndex = 0;
    f.audioIndex = 1;
    f.audioBitrate = 96;  // stated by the container: kept
    ReadPacketBitrates(packets, &f);
    EXPECT_EQ(f.videoBitrate, 400);
    EXPECT_EQ(f.audioBitrate, 96);
    // 0 stands for unknown. The same packets now fill the value that was kept before.
    f.audioBitrate = 0;
    ReadPacketBitrates(packets, &f);
    EXPECT_EQ(f.audioBitrate, 128);
    MediaFacts none;
    none.hasVideo = true;
    none.videoIndex = 0;
    // Unreadable packet data is no failure: the bitrate just stays unknown.
    ReadPacketBitrates("garbage", &none);
    EXPECT_EQ(none.videoBitrate, 0);
}

TEST(FillBlock, WritesEveryFieldAndAtMostSixteenStreams) {
    MediaFacts f;
    f.videoCodec = std::string(40, 'v');
    f.audioCodec = "mp3";
    f.duration = 59.6;
    f.frameRate = 23.976;
    // Four more than the block has room for: ids 0 to 15 fit and the last four are dropped.
    for (int i = 0; i < 20; ++i) {
        f.streams.push_back(MakeStreamInfo(StreamInfo::kAudio, i, "eng", "t"));
    }
    EngineBlock b{};
    // A pattern that no expected value shares, so that a field which FillBlock leaves out shows
    // up. Over zeros, a forgotten width would pass as 0. The cast to void* tells the compiler that
    // writing over the object's raw bytes is intended.
    std::memset(static_cast<void*>(&b), 0x55, sizeof b);
    FillBlock(f, b);
    EXPECT_EQ(std::string(b.videoCodec), std::string(31, 'v'));
    EXPECT_STREQ(b.audioCodec, "mp3");
    // Rounded to whole seconds and not cut off: 59.6 becomes 60.
    EXPECT_EQ(b.duration, 60u);
    EXPECT_FLOAT_EQ(b.frameRate, 23.976f);
    EXPECT_EQ(b.streams[15].id, 15);
    EXPECT_EQ(b.width, 0);
    EXPECT_EQ(b.status, 0x55555555);  // the status is written by the caller, last
}

TEST(DecoderScript, PathComesBackFromTheWindowsScript) {
    // The paths hold what the script itself uses: quotes, backslashes and even the text that
    // follows the path in it. A parser that stopped at the first quote, or at the first
    // ",fps=30.0, would return only the beginning of the fourth path.
    for (const std::string path :
         {"/media/clip.avi", "C:\\Videos\\my clip.wmv", "/a/\\\\double\\\\/x.mkv",
          "/q/\"quoted\",fps=30.0,convertfps=true)\".mp4", "/ü/日本/ends with \\",
          "/t/\ttab and ' quote.mov"}) {
        SCOPED_TRACE(path);
        const std::optional<std::string> back = ParseDecoderScript(DecoderScript::Text(path));
        ASSERT_TRUE(back.has_value());
        EXPECT_EQ(*back, path);
    }
    // The script may go on with further lines. Only the path in the first one is returned.
    EXPECT_EQ(ParseDecoderScript("DirectShowSource(\"/x.avi\",fps=30.0,convertfps=true)\r\n"
                                 "Subtitle(\" \",size=12,x=-1,y=-1)"),
              std::optional<std::string>("/x.avi"));
    // Each of these fails differently: nothing at all, the head of a media file, the name in small
    // letters, no end of the string, a line break before the expected options, and an empty path.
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
        // isalnum is undefined for negative values, which a plain char can have, hence the cast.
        // The letters outside ASCII must come out as percent escapes, one for each byte.
        EXPECT_TRUE(std::isalnum(static_cast<unsigned char>(c)) ||
                    std::string_view("-._~/%").find(c) != std::string_view::npos)
            << c;
        // Two hexadecimal digits follow. They are skipped here, and the loop's own step passes the
        // percent sign.
        if (c == '%') {
            decoded += static_cast<char>(std::stoi(uri.substr(i + 1, 2), nullptr, 16));
            i += 2;
        } else {
            decoded += c;
        }
    }
    EXPECT_EQ(decoded, path);
    // A relative path is resolved against the current folder, since a file URI has no other way to
    // say where it starts.
    EXPECT_EQ(FileUri("rel/x.mkv"),
              FileUri(std::filesystem::current_path().string() + "/rel/x.mkv"));
    // The source goes into one argument of the decoder, and never into a pipeline's text.
    const std::vector<std::string> argv = GstDecodeCommand(uri, true, false);
    EXPECT_EQ(std::count(argv.begin(), argv.end(), uri), 1);
    // The second flag of the command asks for audio. Without it neither the option nor an audio
    // branch in the pipeline may appear.
    EXPECT_EQ(std::count(argv.begin(), argv.end(), "--audio"), 0);
    EXPECT_EQ(GstDecodePipeline(true, false, 1).find("audioconvert"), std::string::npos);
    EXPECT_NE(GstDecodePipeline(false, true, 1).find("audioconvert"), std::string::npos);
}

TEST(DecoderScript, TrimsOfThePipeBecomeOutputOptions) {
    using Argv = std::vector<std::string>;
    // FFmpeg applies -ss and -t to the file that follows them. Behind the input they belong to the
    // output, so the unwanted beginning is decoded and dropped. In the first case both move, in
    // their order, to just after pipe:0. In the second they are there already, and in the third
    // the input is a real file, so it keeps its trim.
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
        // A copy, because the function changes the arguments in place and the cases are constant.
        Argv argv = given;
        MoveTrimsAfterPipeInput(&argv);
        EXPECT_EQ(argv, expected);
    }
}

TEST(DiscoveredSource, FactsComeFromTheFirstStreamsAndEveryTrack) {
    using Type = DiscoveredStream::Type;
    DiscoveredSource source;
    source.duration = 62.023;
    DiscoveredStream video;
    video.type = Type::Video;
    video.number = 1;
    video.media = "video/x-h264";
    video.fields = {{"level", "1.1"}, {"stream-format", "avc"}};
    video.language = "und";
    video.width = 160;
    video.height = 120;
    video.frameRate = 25;
    DiscoveredStream aac;
    aac.type = Type::Audio;
    aac.number = 2;
    aac.media = "audio/mpeg";
    // Both audio tracks have the media type audio/mpeg. The version is what makes this one AAC and
    // the next one MP3.
    aac.fields = {{"mpegversion", "4"}, {"channels", "2"}, {"rate", "48000"}};
    aac.language = "en";
    aac.title = "English \"main\"";
    aac.rate = 48000;
    aac.channels = 2;
    aac.bitrate = 128000;
    DiscoveredStream mp3;
    mp3.type = Type::Audio;
    mp3.number = 3;
    mp3.media = "audio/mpeg";
    mp3.fields = {{"mpegversion", "1"}, {"layer", "3"}};
    mp3.rate = 44100;
    mp3.channels = 1;
    DiscoveredStream subtitles;
    subtitles.type = Type::Subtitles;
    subtitles.number = 4;
    subtitles.media = "text/x-raw";
    subtitles.language = "de";
    subtitles.title = "Untertitel";
    // The order counts: the single audio facts come from the first audio stream, here the AAC one,
    // and the MP3 track appears only in the list.
    source.streams = {video, aac, mp3, subtitles};

    MediaFacts f;
    ASSERT_TRUE(FactsFromDiscovery(source, &f));
    EXPECT_NEAR(f.duration, 62.023, 1e-6);
    EXPECT_EQ(f.videoCodec, "h264");
    EXPECT_EQ(f.width, 160);
    EXPECT_EQ(f.height, 120);
    EXPECT_DOUBLE_EQ(f.frameRate, 25);
    EXPECT_EQ(f.audioCodec, "aac");
    EXPECT_EQ(f.sampleRate, 48000);
    EXPECT_EQ(f.channels, 2);
    // The discovered bitrate is in bits per second, the facts hold thousands of them.
    EXPECT_EQ(f.audioBitrate, 128);
    ASSERT_EQ(f.streams.size(), 3u);
    // The discoverer's numbers begin at 1 in this source and the ids at 0, so track number 2 gets
    // id 1.
    EXPECT_EQ(f.streams[0].id, 1);
    EXPECT_STREQ(f.streams[0].language, "eng");
    EXPECT_STREQ(f.streams[0].title, "English \"main\"");
    // A track without language and title gets "und" and an empty title.
    EXPECT_STREQ(f.streams[1].language, "und");
    EXPECT_STREQ(f.streams[1].title, "");
    EXPECT_EQ(f.streams[2].kind, StreamInfo::kSubtitle);
    // "de" becomes "ger" and not "deu": of the two three-letter codes that German has, the
    // bibliographic one is used.
    EXPECT_STREQ(f.streams[2].language, "ger");

    // What the discoverer could not type holds no stream.
    EXPECT_FALSE(FactsFromDiscovery(DiscoveredSource{}, &f));
}

TEST(DiscoveredSource, CodecNamesAndLanguages) {
    const struct {
        const char* media;
        std::map<std::string, std::string, std::less<>> fields;
        const char* name;
    } codecs[] = {{"video/x-h264", {{"stream-format", "avc"}}, "h264"},
                  {"video/mpeg", {{"mpegversion", "2"}, {"systemstream", "false"}}, "mpeg2video"},
                  {"video/mpeg", {{"mpegversion", "4"}}, "mpeg4"},
                  {"audio/mpeg", {{"mpegversion", "1"}, {"layer", "3"}}, "mp3"},
                  {"audio/mpeg", {{"mpegversion", "1"}, {"layer", "2"}}, "mp2"},
                  {"audio/mpeg", {{"mpegversion", "2"}}, "aac"},
                  {"video/x-wmv", {{"wmvversion", "3"}, {"format", "WVC1"}}, "vc1"},
                  {"video/x-wmv", {{"wmvversion", "2"}}, "wmv2"},
                  {"audio/x-wma", {{"wmaversion", "2"}}, "wmav2"},
                  {"video/x-msmpeg", {{"msmpegversion", "43"}}, "msmpeg4v3"},
                  {"audio/x-raw", {{"format", "S16LE"}}, "pcm_s16le"},
                  {"audio/x-ac3", {}, "ac3"},
                  {"video/x-something-new", {}, "something-new"}};
    for (const auto& c : codecs) {
        EXPECT_EQ(CodecNameOf(c.media, c.fields), c.name) << c.media;
    }
    // A region behind the language is ignored, so "pt-BR" gives "por". Three-letter codes stay as
    // they are, and a code that is not known gives "und", just as an empty one does.
    const std::pair<const char*, const char*> languages[] = {
        {"en", "eng"},    {"de", "ger"},  {"fr", "fre"}, {"zh", "chi"},
        {"pt-BR", "por"}, {"spa", "spa"}, {"xx", "und"}, {"", "und"}};
    for (const auto& [code, iso] : languages) {
        EXPECT_EQ(Iso639_2(code), iso) << code;
    }
}

TEST(OutputFile, TemporaryNameKeepsFolderAndExtension) {
    // The extension is repeated at the end because FFmpeg chooses the container by it. The file
    // stays in the folder of the final name, so moving it into place does not cross file systems.
    // A name without a folder gets "./", and neither the dot in "v.d" nor the leading dot of
    // ".hidden" counts as the start of an extension.
    EXPECT_EQ(OutputFile::TemporaryName("/v/out.avi", 42), "/v/.out.avi.part-42.avi");
    EXPECT_EQ(OutputFile::TemporaryName("out.tar.mp4", 7), "./.out.tar.mp4.part-7.mp4");
    EXPECT_EQ(OutputFile::TemporaryName("/v/noext", 1), "/v/.noext.part-1");
    EXPECT_EQ(OutputFile::TemporaryName("/v.d/.hidden", 1), "/v.d/..hidden.part-1");
    // A name that fits must leave a temporary name that fits too.
    const std::string longest(251, 'L');
    // 251 letters and ".mp4" make 255 bytes, the usual limit for a file name on Linux. The leading
    // dot and ".part-1234567.mp4" take 18 of them, so 237 bytes of the name remain. substr(3)
    // takes off the folder "/v/".
    const std::string cut = OutputFile::TemporaryName("/v/" + longest + ".mp4", 1234567).substr(3);
    EXPECT_EQ(cut.size(), 255u);
    EXPECT_EQ(cut, "." + std::string(237, 'L') + ".part-1234567.mp4");
    // The same on a real file system: the temporary file can be created, and the final name is not
    // shortened with it.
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
        // The block ends the life of the output before the folder is looked at, so that the checks
        // below also cover what its destructor does.
        OutputFile out(dir / "a.mp4");
        ASSERT_TRUE(out.Reserve(&error)) << error;
        WriteFile(out.temporaryPath(), "new");
        // Something appears under the name while the run goes on: the output gives way.
        WriteFile(dir / "a.mp4", "theirs");
        EXPECT_TRUE(out.Commit(&error)) << error;
        EXPECT_EQ(out.finalPath(), dir / "a_1.mp4");
    }
    EXPECT_EQ(ReadFile(dir / "a.mp4"), "theirs");
    EXPECT_EQ(ReadFile(dir / "a_1.mp4"), "new");
    ASSERT_TRUE(std::filesystem::remove(dir / "a_1.mp4"));
    // After a_1.mp4 is removed only a.mp4 may be left. A second entry would be a temporary file
    // that stayed behind.
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir.path()), {}), 1);
    {
        OutputFile out(dir / "b.mp4");
        ASSERT_TRUE(out.Reserve(&error));
        WriteFile(out.temporaryPath(), "done");
        EXPECT_TRUE(out.Commit(&error)) << error;
    }
    EXPECT_EQ(ReadFile(dir / "b.mp4"), "done");
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir.path()), {}), 2);
    // The failure shows at Reserve, before a conversion would have started, and the missing
    // folders are not created.
    OutputFile missingFolder(dir / "no/such/folder/c.mp4");
    EXPECT_FALSE(missingFolder.Reserve(&error));
}

// Batches side by side into one folder: a name chosen before converting may be taken by the time
// the output is moved into place. Nothing that stands there is replaced.
TEST(OutputFile, ATakenNameGivesWayToTheNextFree) {
    const struct {
        const char* what;
        const char* name;
        std::vector<std::string> taken;  // "@x": a dangling link
        const char* final;
    } cases[] = {
        {"free", "a.mp4", {}, "a.mp4"},
        {"taken", "a.mp4", {"a.mp4"}, "a_1.mp4"},
        {"taken twice", "a.mp4", {"a.mp4", "a_1.mp4"}, "a_2.mp4"},
        {"a dangling link", "a.mp4", {"@a.mp4"}, "a_1.mp4"},
        {"numbered already", "a_3.mp4", {"a_3.mp4"}, "a_4.mp4"},
        {"no extension", "noext", {"noext"}, "noext_1"},
        {"a folder", "a.mp4", {"a.mp4/"}, "a_1.mp4"},
        {"not a number", "a_x.mp4", {"a_x.mp4"}, "a_x_1.mp4"},
    };
    for (const auto& c : cases) {
        TempDir dir;
        std::string error;
        OutputFile out(dir / c.name);
        ASSERT_TRUE(out.Reserve(&error)) << c.what << ": " << error;
        WriteFile(out.temporaryPath(), "ours");
        // The names are taken after Reserve and before Commit, so the choice that counts is the
        // one made at the move.
        for (const std::string& t : c.taken) {
            if (t.front() == '@') {
                ASSERT_EQ(::symlink("nowhere", (dir / t.substr(1)).c_str()), 0);
            } else if (t.back() == '/') {
                ASSERT_TRUE(std::filesystem::create_directory(dir / t));
            } else {
                WriteFile(dir / t, "theirs");
            }
        }
        ASSERT_TRUE(out.Commit(&error)) << c.what << ": " << error;
        EXPECT_EQ(out.finalPath(), dir / c.final) << c.what;
        EXPECT_EQ(ReadFile(dir / c.final), "ours") << c.what;
        for (const std::string& t : c.taken) {
            if (t.front() == '@') {
                // Writing through the link would have created its target. The link must still be
                // there, with its target still missing.
                EXPECT_TRUE(std::filesystem::is_symlink(dir / t.substr(1))) << c.what;
                EXPECT_FALSE(std::filesystem::exists(dir / "nowhere")) << c.what;
            } else if (t.back() != '/') {
                EXPECT_EQ(ReadFile(dir / t), "theirs") << c.what;
            }
        }
    }
}

// Conversion runs of FFmpeg commands written here, independent of the argument translation.
class ConversionRunTest : public ::testing::Test {
protected:
    void SetUp() override { EnsureEngineSandbox(); }

    // The options in `more` go in front of -i and so describe the input, such as the format of a
    // pipe, which has no extension to guess it from. -progress pipe:1 sends the key=value reports
    // to standard output, ten times a second. With -nostdin FFmpeg cannot ask whether to
    // overwrite, so -y has to settle it for a temporary file that exists already.
    std::vector<std::string> Encoder(const std::string& input, const std::string& out,
                                     const std::vector<std::string>& more = {}) {
        std::vector<std::string> argv = {"ffmpeg",   "-hide_banner",  "-nostdin",
                                         "-y",       "-progress",     "pipe:1",
                                         "-nostats", "-stats_period", "0.1"};
        argv.insert(argv.end(), more.begin(), more.end());
        argv.insert(argv.end(), {"-i", input, "-c:v", "mpeg4", "-c:a", "mp2", out});
        return argv;
    }
    // GoogleTest builds a new fixture for each test, so each starts with its own folder and no
    // posts.
    TempDir dir;
    std::vector<int> posts;
    // The second hook keeps a pointer to this fixture, so the hooks must not outlive the test.
    // Unless a test passes its own function, the run is not stopped.
    ConversionHooks Hooks(std::function<bool()> stop = [] { return false; }) {
        return {std::move(stop), [this](int v) { posts.push_back(v); }};
    }
};

TEST_F(ConversionRunTest, ProgressAndCommittedOutput) {
    MakeClip(dir / "in.mkv", 2);
    OutputFile out(dir / "out.avi");
    std::string error;
    ASSERT_TRUE(out.Reserve(&error));
    // The empty first list means that there is no decoder: FFmpeg opens the clip itself. The 2 is
    // the clip's length in seconds, against which the progress is measured.
    ConversionJob job{{}, Encoder(dir / "in.mkv", out.temporaryPath()), 2, 0};
    EXPECT_EQ(RunConversion(job, out, Hooks(), &error), 0) << error;
    ASSERT_FALSE(posts.empty());
    EXPECT_TRUE(std::is_sorted(posts.begin(), posts.end()));
    EXPECT_EQ(posts.back(), 10000);
    EXPECT_NEAR(ProbeDuration(dir / "out.avi"), 2.0, 0.2);
    // The clip and the finished output. The temporary file has become the output and is not left
    // beside it.
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir.path()), {}), 2);
}

TEST_F(ConversionRunTest, StopKillsEveryProgramAndRemovesTheTemporaryFile) {
    MakeClip(dir / "in.mkv", 2);
    OutputFile out(dir / "out.mkv");
    std::string error;
    ASSERT_TRUE(out.Reserve(&error));
    // A decoder that never ends and an encoder that reads it: both must go.
    ConversionJob job;
    // The path arrives in the shell as $0, so it needs no quoting in the script. After the clip is
    // sent, sleep replaces the shell and keeps the pipe open, so the encoder waits for more input
    // and does not finish by itself.
    job.decoder = {"sh", "-c", "cat \"$0\"; exec sleep 60", dir / "in.mkv"};
    job.encoder = Encoder("pipe:0", out.temporaryPath(), {"-f", "matroska"});
    job.totalSeconds = 60;
    // Atomic, because another thread sets it while the run is asking for it.
    std::atomic<bool> stop{false};
    std::thread stopper([&] {
        std::this_thread::sleep_for(milliseconds(600));
        stop = true;
    });
    const auto start = Clock::now();
    // 2 is the result for a stopped run, apart from 1 for a failed one. This has to be EXPECT: an
    // ASSERT would return before the join, and destroying a thread that is still joinable ends the
    // whole test program.
    EXPECT_EQ(RunConversion(job, out, Hooks([&] { return stop.load(); }), &error), 2);
    stopper.join();
    // The stop is asked for after 600 ms, which leaves half a second to notice it and end both
    // programs.
    EXPECT_LT(Clock::now() - start, milliseconds(600 + 500));
    out.Discard();
    EXPECT_TRUE(ProcessesMentioning(dir.path()).empty());
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir.path()), {}), 1);
}

// The encoder would end "successfully" on the early end of its input: the decoder's failure
// must still fail the run.
TEST_F(ConversionRunTest, DecoderFailureFailsTheRun) {
    MakeClip(dir / "in.mkv", 2);
    // The first script breaks off in the middle of the clip, so the encoder has something to
    // finish a file with. The second sends nothing, and the encoder fails as well. In both cases
    // the message has to name the decoder, which is the cause.
    for (const std::string script : {"head -c 20000 \"$0\"; echo broken >&2; exit 3", "exit 4"}) {
        SCOPED_TRACE(script);
        // Both rounds share one fixture, and the check at the end must see only this round's
        // posts.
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
        // 10000 means finished, so a failed run must not post it, even where the encoder itself
        // came to an end.
        EXPECT_EQ(std::find(posts.begin(), posts.end(), 10000), posts.end());
    }
}

TEST_F(ConversionRunTest, EncoderFailureGivesItsLastErrorLines) {
    OutputFile out(dir / "out.avi");
    std::string error;
    ASSERT_TRUE(out.Reserve(&error));
    // The input does not exist, so FFmpeg starts and then fails by itself. Its own error output
    // names the file, and that text has to reach the caller.
    ConversionJob job{{}, Encoder(dir / "missing.mkv", out.temporaryPath()), 2, 0};
    EXPECT_EQ(RunConversion(job, out, Hooks(), &error), 1);
    EXPECT_NE(error.find("missing.mkv"), std::string::npos) << error;
    out.Discard();
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir.path()), {}), 0);

    OutputFile out2(dir / "out2.avi");
    ASSERT_TRUE(out2.Reserve(&error));
    // A program that cannot be started gives 99, so the caller can tell a missing encoder from one
    // that ran and failed.
    ConversionJob nothing{{}, {"no-such-encoder-program"}, 2, 0};
    EXPECT_EQ(RunConversion(nothing, out2, Hooks(), &error), 99);
}

}  // namespace

TEST(GstMedia, DiscoversAndDecodesWhatAPipelineWordCannotReach) {
    EnsureEngineSandbox();  // GStreamer's registry and cache stay in the test's folder
    // Has to hold before anything else here: without the needed elements the later calls would
    // fail for a reason that has nothing to do with the name.
    ASSERT_EQ(MissingGstElements(), "");
    TempDir dir;
    // Words of a pipeline description in the name: the address never enters one.
    const std::string clip = dir / "a ! fakesink name=d \"q\" ü.mkv";
    MakeClip(clip, 1);
    const std::string uri = FileUri(clip);
    DiscoveredSource source;
    std::string error;
    // No stop function is given here, so the call runs to its own end. The calls further down pass
    // one in the same place.
    ASSERT_EQ(DiscoverSource(uri, 20000, nullptr, &source, &error), ProbeOutcome::Ok) << error;
    MediaFacts facts;
    ASSERT_TRUE(FactsFromDiscovery(source, &facts));
    EXPECT_TRUE(facts.hasVideo);
    EXPECT_GT(facts.duration, 0.5);
    // The description is built only from which streams were found, and the address is handed over
    // beside it. That keeps the "!" and the quotes in the name from being read as pipeline syntax.
    EXPECT_EQ(PlayGstPipeline(GstCheckPipeline(facts.hasVideo, facts.hasAudio), uri, 30000, nullptr,
                              &error),
              ProbeOutcome::Ok)
        << error;

    // The function asks to stop from the first moment. The clip itself is fine, so the outcome has
    // to be Stopped and not Failed, and a caller can tell the two apart.
    EXPECT_EQ(DiscoverSource(
                  uri, 20000, [] { return true; }, &source, &error),
              ProbeOutcome::Stopped);
    EXPECT_EQ(PlayGstPipeline(
                  GstCheckPipeline(true, false), uri, 30000, [] { return true; }, &error),
              ProbeOutcome::Stopped);

    const std::string noise = dir / "noise.mkv";
    // The same byte over and over is no media in spite of the extension, so the content has to
    // decide.
    WriteFile(noise, std::string(4096, '\x5a'));
    error.clear();
    EXPECT_EQ(DiscoverSource(FileUri(noise), 20000, nullptr, &source, &error),
              ProbeOutcome::Failed);
    EXPECT_FALSE(error.empty());
    // Cleared again, so that the text found below can only come from this call and not from the
    // discovery before it.
    error.clear();
    EXPECT_EQ(
        PlayGstPipeline(GstCheckPipeline(true, false), FileUri(noise), 30000, nullptr, &error),
        ProbeOutcome::Failed);
    EXPECT_FALSE(error.empty());
}
