// Sources without sound, joins of unlike pieces and trimmed copies, through the real engine.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "EngineHarness.h"
#include "engine/ArgumentText.h"
#include "platform/Process.h"

namespace {

// A clip of one flat colour with a tone, silence or no sound at all.
void MakeFlat(const std::string& path, const std::string& colour, const std::string& size,
              const std::string& rate, double seconds, const std::string& sound,
              const std::vector<std::string>& extra = {}) {
    std::vector<std::string> argv = {
        "ffmpeg", "-v",    "error", "-nostdin",
        "-f",     "lavfi", "-i",    "color=" + colour + ":s=" + size + ":r=" + rate};
    if (!sound.empty()) {
        argv.insert(argv.end(), {"-f", "lavfi", "-i", sound});
    }
    argv.insert(argv.end(), {"-t", std::to_string(seconds)});
    argv.insert(argv.end(), extra.begin(), extra.end());
    argv.push_back(path);
    ASSERT_EQ(RunTool(argv), 0) << path;
}

// Moments where the picture turns from dark to light or back, from its frames at a constant rate.
std::vector<double> PictureChanges(const std::string& file, double rate) {
    const ProgramResult r = RunProgram({"ffmpeg", "-v", "error", "-i", file, "-map", "0:v:0", "-vf",
                                        "scale=8:8,format=gray", "-f", "rawvideo", "-"},
                                       60000);
    std::vector<double> changes;
    bool light = false;
    for (std::size_t f = 0; (f + 1) * 64 <= r.out.size(); ++f) {
        long sum = 0;
        for (std::size_t i = 0; i < 64; ++i) {
            sum += static_cast<unsigned char>(r.out[f * 64 + i]);
        }
        const bool now = sum / 64 > 128;
        if (f > 0 && now != light) {
            changes.push_back(f / rate);
        }
        light = now;
    }
    return changes;
}

// Moments where the sound starts or stops, in 10 ms steps.
std::vector<double> SoundChanges(const std::string& file) {
    const ProgramResult r = RunProgram({"ffmpeg", "-v", "error", "-i", file, "-map", "0:a:0", "-ac",
                                        "1", "-ar", "8000", "-f", "s16le", "-"},
                                       60000);
    std::vector<double> changes;
    bool loud = false;
    const std::size_t step = 80;
    for (std::size_t w = 0; (w + 1) * step * 2 <= r.out.size(); ++w) {
        double sum = 0;
        for (std::size_t i = 0; i < step; ++i) {
            const std::size_t at = (w * step + i) * 2;
            const auto s = static_cast<int16_t>(static_cast<uint8_t>(r.out[at]) |
                                                (static_cast<uint8_t>(r.out[at + 1]) << 8));
            sum += static_cast<double>(s) * s;
        }
        const bool now = std::sqrt(sum / step) > 1000;
        if (w > 0 && now != loud) {
            changes.push_back(w * 0.01);
        }
        loud = now;
    }
    return changes;
}

double Rate(const std::string& text) {
    const std::size_t slash = text.find('/');
    const double den = slash == std::string::npos ? 1 : std::atof(text.c_str() + slash + 1);
    return den > 0 ? std::atof(text.c_str()) / den : 0;
}

double StreamSeconds(const std::string& file, const std::string& stream) {
    // The packets' end: what a player plays, whatever the headers claim.
    const ProgramResult r =
        RunProgram({"ffprobe", "-v", "error", "-select_streams", stream, "-show_entries",
                    "packet=pts_time,duration_time", "-of", "csv=p=0", file},
                   60000);
    double first = -1, end = 0;
    std::size_t pos = 0;
    while (pos < r.out.size()) {
        const std::size_t nl = r.out.find('\n', pos);
        const std::string line = r.out.substr(pos, nl - pos);
        pos = nl == std::string::npos ? r.out.size() : nl + 1;
        const std::size_t comma = line.find(',');
        if (comma == std::string::npos || line.starts_with("N/A")) {
            continue;
        }
        const double pts = std::atof(line.c_str());
        first = first < 0 ? pts : std::min(first, pts);
        end = std::max(end, pts + std::atof(line.c_str() + comma + 1));
    }
    // Program streams start their clock late on purpose.
    return first < 0 ? 0 : end - first;
}

// Decoded frames over the stated rate: program streams leave most video packets without a time.
double VideoSeconds(const std::string& file) {
    const ProgramResult r =
        RunProgram({"ffprobe", "-v", "error", "-select_streams", "v:0", "-count_frames",
                    "-show_entries", "stream=r_frame_rate,nb_read_frames", "-of", "csv=p=0", file},
                   60000);
    const std::size_t comma = r.out.find(',');
    const double rate = Rate(r.out.substr(0, comma));
    return comma == std::string::npos || rate <= 0 ? 0
                                                   : std::atof(r.out.c_str() + comma + 1) / rate;
}

// A joined output lasts what its pieces' pictures do, its sound as long, and picture and sound
// change together at each boundary.
void ExpectInStep(const std::string& out, double rate, const std::vector<double>& boundaries,
                  double seconds) {
    const double video = VideoSeconds(out);
    EXPECT_NEAR(video, seconds, 0.1);
    EXPECT_NEAR(StreamSeconds(out, "a:0"), video, 0.1);
    const std::vector<double> picture = PictureChanges(out, rate);
    const std::vector<double> sound = SoundChanges(out);
    ASSERT_EQ(picture.size(), boundaries.size());
    ASSERT_EQ(sound.size(), boundaries.size());
    for (std::size_t k = 0; k < boundaries.size(); ++k) {
        EXPECT_NEAR(picture[k], boundaries[k], 0.1);
        EXPECT_NEAR(sound[k], picture[k], 0.1);
    }
}

int RunEngine(const std::string& arguments) {
    FakeWindow w;
    w.Prepare(1, 0, 0);
    return w.Run(arguments, 120000);
}

}  // namespace

// Three unlike pieces: dark without any sound track at 25 fps, light with a tone at 30 fps in
// another size and sample rate, dark in silence at 15 fps with non-square pixels. Each output is
// one constant rate, the first piece's shape, and sound and picture change together.
TEST(EngineUnlikeSources, JoinsOfUnlikePiecesStayInStepAtEveryBoundary) {
    EnsureEngineSandbox();
    TempDir dir;
    MakeFlat(dir / "a.mp4", "black", "160x120", "25", 1.0, "", {"-c:v", "libx264"});
    MakeFlat(dir / "b.mkv", "white", "320x180", "30", 1.2, "sine=f=440:sample_rate=48000",
             {"-c:v", "mpeg4", "-c:a", "mp3", "-ac", "1"});
    MakeFlat(dir / "c.avi", "black", "176x144", "15", 1.0, "anullsrc=r=44100:cl=stereo",
             {"-c:v", "mpeg4", "-vf", "setsar=12/11", "-c:a", "mp3"});
    const std::string pieces = " " + QuoteArgument(dir / "a.mp4") + " " +
                               QuoteArgument(dir / "b.mkv") + " " + QuoteArgument(dir / "c.avi");
    // Where the pieces' pictures end (lavfi sources round to whole frames).
    const double first = StreamSeconds(dir / "a.mp4", "v:0");
    const double second = first + StreamSeconds(dir / "b.mkv", "v:0");
    const double all = second + StreamSeconds(dir / "c.avi", "v:0");
    const struct {
        const char* output;
        std::string options;
    } cases[] = {
        {"joined.mp4",
         " -ovc lavc -oac lavc -lavcopts vcodec=mpeg4:vbitrate=800:acodec=aac:"
         "abitrate=128 -of lavf -lavfopts format=mp4"},
        {"joined.mov",
         " -ovc x264 -x264encopts bitrate=500 -oac lavc -lavcopts acodec=aac:"
         "abitrate=128 -of lavf -lavfopts format=mov"},
        {"joined.avi", kAviOptions},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.output);
        const std::string out = dir / c.output;
        ASSERT_EQ(RunEngine(c.options + " -o " + QuoteArgument(out) + pieces), 0);
        const std::string rates = ProbeEntries(out, "stream=r_frame_rate,avg_frame_rate");
        const double r = Rate(rates.substr(0, rates.find('\n')));
        EXPECT_NEAR(r, 25, 0.01) << rates;
        EXPECT_NEAR(Rate(rates.substr(rates.find('\n') + 1)), 25, 0.05) << rates;
        EXPECT_EQ(ProbeEntries(out, "stream=width,height"), "160\n120\n");
        ExpectInStep(out, r, {first, second}, all);
    }
}

// A copy join is only made of pieces that match; 25 and 15 fps pieces are encoded into one rate.
TEST(EngineUnlikeSources, ACopyJoinOfUnlikeRatesIsEncodedInStep) {
    EnsureEngineSandbox();
    TempDir dir;
    const std::vector<std::string> codecs = {"-c:v", "mpeg4", "-q:v", "3", "-c:a", "mp3"};
    MakeFlat(dir / "a.avi", "black", "160x120", "25", 1.5, "anullsrc=r=44100:cl=stereo", codecs);
    MakeFlat(dir / "b.avi", "white", "160x120", "15", 1.5, "sine=f=440:sample_rate=44100", codecs);
    MakeFlat(dir / "c.avi", "black", "160x120", "25", 1.0, "anullsrc=r=44100:cl=stereo", codecs);
    const double first = StreamSeconds(dir / "a.avi", "v:0");
    const double second = first + StreamSeconds(dir / "b.avi", "v:0");
    const double all = second + StreamSeconds(dir / "c.avi", "v:0");
    const std::string out = dir / "joined.avi";
    ASSERT_EQ(RunEngine(" -ovc copy -oac copy -o " + QuoteArgument(out) + " " +
                        QuoteArgument(dir / "a.avi") + " " + QuoteArgument(dir / "b.avi") + " " +
                        QuoteArgument(dir / "c.avi")),
              0);
    EXPECT_EQ(ProbeEntries(out, "stream=codec_name"), "mpeg4\nmp3\n");
    ExpectInStep(out, 25, {first, second}, all);
}

// A video without sound converts for disc and device formats, with a silent track of the
// format's own audio codec as long as the picture.
TEST(EngineUnlikeSources, AVideoWithoutSoundGetsASilentTrackOfTheFormat) {
    EnsureEngineSandbox();
    TempDir dir;
    MakeFlat(dir / "mute.mp4", "blue", "320x240", "25", 2.0, "", {"-c:v", "libx264"});
    const struct {
        const char* output;
        std::string options, codecs;
    } cases[] = {
        {"dvd.vob",
         " -ovc lavc -oac lavc -lavcopts vcodec=mpeg2video:vbitrate=4000:keyint=15:acodec=ac3:"
         "abitrate=192 -vf scale=720:576,harddup -ofps 25 -srate 48000 -channels 2 -of mpeg "
         "-mpegopts format=dvd:tsaf",
         "mpeg2video\nac3\n"},
        {"vcd.mpg",
         " -ovc lavc -oac lavc -lavcopts vcodec=mpeg1video:vbitrate=1150:acodec=mp2:abitrate=224 "
         "-vf scale=352:288,harddup -ofps 25 -srate 44100 -channels 2 -of mpeg -mpegopts "
         "format=xvcd",
         "mpeg1video\nmp2\n"},
        {"phone.mp4",
         " -ovc lavc -oac lavc -lavcopts vcodec=mpeg4:vbitrate=512:acodec=aac:abitrate=96 -vf "
         "scale=320:240 -ofps 25 -srate 44100 -channels 2 -of lavf -lavfopts format=mp4",
         "mpeg4\naac\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.output);
        const std::string out = dir / c.output;
        ASSERT_EQ(RunEngine(" " + QuoteArgument(dir / "mute.mp4") + c.options + " -o " +
                            QuoteArgument(out)),
                  0);
        // A DVD's navigation packets count as a stream of their own.
        std::string codecs = ProbeEntries(out, "stream=codec_name");
        if (codecs.starts_with("dvd_nav_packet\n")) {
            codecs.erase(0, 15);
        }
        EXPECT_EQ(codecs, c.codecs);
        const double video = VideoSeconds(out);
        EXPECT_NEAR(video, 2.0, 0.1);
        EXPECT_NEAR(StreamSeconds(out, "a:0"), video, 0.15);
    }
}

// A copy cut at a mark between key frames starts at the mark, in the source's codecs, in
// containers with and without edit lists.
TEST(EngineUnlikeSources, ATrimmedCopyStartsAtTheMarkNotTheKeyFrameBefore) {
    EnsureEngineSandbox();
    TempDir dir;
    const struct {
        const char* name;
        std::vector<std::string> codecs;
        const char* names;
    } cases[] = {
        {"sparse.avi", {"-c:v", "mpeg4", "-q:v", "3", "-c:a", "mp3"}, "mpeg4\nmp3\n"},
        {"sparse.mkv", {"-c:v", "libx264", "-c:a", "aac"}, "h264\naac\n"},
        {"sparse.mp4", {"-c:v", "libx264", "-c:a", "aac"}, "h264\naac\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Key frames only at 0 s; the picture counts time, so its first frame tells where it
        // starts.
        const std::string source = dir / c.name;
        std::vector<std::string> argv = {
            "ffmpeg", "-v",    "error", "-nostdin",
            "-f",     "lavfi", "-i",    "testsrc2=size=160x120:rate=25",
            "-f",     "lavfi", "-i",    "sine=f=440:sample_rate=44100",
            "-t",     "4",     "-g",    "250"};
        argv.insert(argv.end(), c.codecs.begin(), c.codecs.end());
        argv.push_back(source);
        ASSERT_EQ(RunTool(argv), 0);
        const std::string out = dir / ("cut-" + std::string(c.name));
        ASSERT_EQ(RunEngine(" " + QuoteArgument(source) +
                            " -ss 2 -endpos 1 -ovc copy -oac copy -o " + QuoteArgument(out)),
                  0);
        EXPECT_EQ(ProbeEntries(out, "stream=codec_name"), c.names);
        const std::string first = GrayFrame(dir, out, 0);
        EXPECT_LT(ChangedBelow(first, GrayFrame(dir, source, 2.0)), 60);
        EXPECT_GT(ChangedBelow(first, GrayFrame(dir, source, 0)), 60);
        const double video = VideoSeconds(out);
        EXPECT_NEAR(video, 1.0, 0.1);
        EXPECT_NEAR(StreamSeconds(out, "a:0"), video, 0.1);
    }
}
