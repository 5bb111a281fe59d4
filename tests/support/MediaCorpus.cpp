/*
 * Keeps a table of media recipes and turns a chosen one into a real file on disk. CorpusSources
 * builds the table once; MakeCorpusFile takes an entry, returns the finished file if the folder
 * has it, and otherwise runs ffmpeg or gst-launch-1.0 under a temporary name. For ffmpeg the
 * picture comes in two steps: Picture draws what a viewer sees, and Stored squeezes, turns or
 * interlaces that into the stored frame. Encoding then picks codecs by the entry's name, so names
 * act as keys, and renaming an entry can mean changing Stored and Encoding too.
 */
#include "support/MediaCorpus.h"

#include <unistd.h>

#include <cmath>
#include <filesystem>
#include <stdexcept>

#include "support/MediaTools.h"
#include "support/TempDir.h"

namespace fs = std::filesystem;

namespace {

// Fields not passed here keep the defaults of CorpusSource, such as square pixels and 25 frames a
// second. MakeTable changes the exceptions through t.back(), so those lines must stay right after
// their push_back.
CorpusSource Source(std::string name, std::string file, std::string description, int width,
                    int height) {
    CorpusSource s;
    s.name = std::move(name);
    s.file = std::move(file);
    s.description = std::move(description);
    s.width = width;
    s.height = height;
    return s;
}

std::vector<CorpusSource> MakeTable() {
    std::vector<CorpusSource> t;
    t.push_back(Source("easy", "easy.mp4", "square pixels, 8-bit 4:2:0, even size", 320, 240));
    t.back().seconds = 2;

    // DVD rips and recordings: the stored frame is squeezed, its pixels are not square.
    auto anamorphic = [&](std::string name, std::string file, std::string what, int height,
                          int sarNum, int sarDen) {
        // The stored width is 720 for both line counts and the pixel aspect does the widening: 720
        // * 64 / 45 = 1024 for PAL 16:9, 720 * 16 / 15 = 768 for PAL 4:3.
        t.push_back(Source(std::move(name), std::move(file), std::move(what), 720, height));
        t.back().sarNum = sarNum;
        t.back().sarDen = sarDen;
        t.back().rate = height == 576 ? 25 : 30000.0 / 1001;
    };
    anamorphic("anamorphic-pal-16x9", "pal-wide.mpg", "PAL 16:9 DVD rip (MPEG-2)", 576, 64, 45);
    anamorphic("anamorphic-pal-4x3", "pal-standard.mpg", "PAL 4:3 DVD rip (MPEG-2, AC-3)", 576, 16,
               15);
    // 720 * 32 / 27 is 853.33, so the displayed width rounds to the odd 853 and Picture has to add
    // its extra scale step.
    anamorphic("anamorphic-ntsc-16x9", "ntsc-wide.mkv", "NTSC 16:9 rip (H.264 in Matroska)", 480,
               32, 27);
    anamorphic("anamorphic-ntsc-4x3", "ntsc-standard.avi", "NTSC 4:3 rip (MPEG-4 in AVI)", 480, 8,
               9);

    // Phone clips: the sensor's frame with a turn in the display matrix.
    for (const int turn : {90, 180, 270}) {
        const std::string name = "rotated-" + std::to_string(turn);
        // The size is that of the stored frame. With a turn of 90 or 270, DisplayWidth gives 180
        // and DisplayHeight 320.
        t.push_back(
            Source(name, name + ".mp4", "phone clip turned " + std::to_string(turn), 320, 180));
        t.back().rotation = turn;
        t.back().rate = 30;
    }

    t.push_back(Source("hevc-main10", "main10.mp4", "HEVC Main 10 (camera, phone)", 320, 240));
    // Encoding does not read this field; it names its own -pix_fmt for the source, so the two must
    // be kept equal by hand.
    t.back().pixelFormat = "yuv420p10le";
    t.push_back(Source("h264-high10", "high10.mkv", "H.264 High 10 (web download)", 320, 240));
    t.back().pixelFormat = "yuv420p10le";
    t.push_back(Source("prores-422", "prores.mov", "ProRes 4:2:2 10-bit (editor)", 320, 240));
    t.back().pixelFormat = "yuv422p10le";

    t.push_back(Source("odd-size", "odd.webm", "odd frame size (VP8 in WebM)", 853, 479));

    t.push_back(
        Source("interlaced-mpeg2", "broadcast.ts", "broadcast MPEG-2, top field first", 720, 576));
    t.back().interlaced = true;
    t.back().sarNum = 16;
    t.back().sarDen = 15;
    t.push_back(
        Source("interlaced-dv", "camcorder.dv", "PAL DV camcorder, bottom field first", 720, 576));
    t.back().interlaced = true;
    t.back().sarNum = 16;
    t.back().sarDen = 15;

    t.push_back(Source("surround-5.1", "surround.mp4", "5.1 sound (AAC)", 320, 240));
    t.back().channels = 6;
    t.push_back(
        Source("variable-rate", "vfr.mkv", "variable frame rate (screen or phone)", 320, 240));
    t.back().rate = 22.5;
    t.push_back(Source("two-audio-subtitle", "tracks.mkv",
                       "two audio tracks and an embedded subtitle", 320, 240));
    t.back().audioTracks = 2;
    t.back().subtitleTracks = 1;
    t.push_back(Source("hd-1080p", "hd.mp4", "1080p (H.264)", 1920, 1080));
    t.push_back(
        Source("gstreamer-theora", "gst.ogv", "Theora and Vorbis made by GStreamer", 320, 240));
    t.back().madeByGstreamer = true;
    t.push_back(Source("silent", "silent.avi", "video without sound", 320, 240));
    t.back().audio = false;
    // MakeWithFfmpeg decides on sound by this count alone; with audio cleared but one track left,
    // the file would still get a tone.
    t.back().audioTracks = 0;
    t.push_back(Source("audio-only", "audio.mp3", "sound without video", 0, 0));
    t.back().video = false;
    return t;
}

// Gives six significant digits without trailing zeros: 25 becomes "25", 22.5 stays "22.5" and
// 30000 / 1001 becomes "29.97".
std::string Num(double v) {
    char text[32];
    std::snprintf(text, sizeof text, "%.6g", v);
    return text;
}

// The upright picture at its displayed shape, with the edge and the corner block, softened
// from line to line as a camera's picture is (sharp single lines read as combing).
std::string Picture(const CorpusSource& s) {
    // Interlaced material is filmed at twice the frame rate, one field per moment.
    const double rate = s.interlaced ? 2 * s.rate : s.rate;
    // Drawing at the displayed size, not the stored one, keeps the edge and block in true
    // proportion once a player has undone the squeeze and the turn.
    const int w = s.DisplayWidth(), h = s.DisplayHeight();
    // The test sources and crop keep 4:2:0 sizes even; only scale reaches an odd one.
    const std::string exact =
        w % 2 || h % 2 ? ",scale=" + std::to_string(w) + ":" + std::to_string(h) + ",setsar=1"
                       : std::string();
    // For 853x479 the source is drawn at 854x480 and the last step scales it to the exact size.
    // Even sizes get no such step.
    return "testsrc2=size=" + std::to_string(w + w % 2) + "x" + std::to_string(h + h % 2) +
           ":rate=" + Num(rate) +
           ",drawbox=x=0:y=0:w=iw:h=ih:color=white:t=4"
           ",drawbox=x=iw/10:y=ih/10:w=iw/5:h=ih/5:color=white:t=fill"
           ",gblur=sigma=0.5:sigmaV=1.5" +
           exact;
}

// Returns filters to append to Picture's chain. Each piece starts with its own comma, so an
// upright, progressive source with square pixels can add an empty string. The squeeze comes before
// the interlacing, while a frame still holds a single moment.
std::string Stored(const CorpusSource& s) {
    std::string f;
    // scale alone would derive the pixel aspect from the rounded width, 853:720 for the NTSC 16:9
    // source. setsar puts the exact 32/27 in its place.
    if (s.sarNum != s.sarDen) {
        f += ",scale=" + std::to_string(s.width) + ":" + std::to_string(s.height) +
             ",setsar=" + std::to_string(s.sarNum) + "/" + std::to_string(s.sarDen);
    }
    // The stored frame is the picture turned back; the player turns it forward again.
    if (s.rotation == 90) {
        f += ",transpose=cclock";
    } else if (s.rotation == 270) {
        f += ",transpose=clock";
    } else if (s.rotation == 180) {
        f += ",hflip,vflip";
    }
    if (s.interlaced) {
        // tinterlace weaves two frames into one, which brings the 50 frames a second from Picture
        // back to 25. setfield only marks the field order, so it must name the same first field as
        // the weave, or a deinterlacer would show the moments out of order.
        const bool top = s.name != "interlaced-dv";
        f += top ? ",tinterlace=mode=interleave_top,setfield=tff"
                 : ",tinterlace=mode=interleave_bottom,setfield=bff";
    }
    if (s.name == "variable-rate") {
        // Drops frames 1, 5, 9 and so on; the others keep their times, which leaves uneven gaps.
        // The inner quotes are for FFmpeg, where a bare comma would end the filter.
        f += ",select='not(eq(mod(n,4),1))'";
    }
    return f;
}

// The input has no end of its own; the -t that MakeWithFfmpeg adds for the output stops it. The
// tone is mono, and the -ac in Encoding sets the final channel count.
std::vector<std::string> Sine(int frequency) {
    return {"-f", "lavfi", "-i",
            "sine=frequency=" + std::to_string(frequency) + ":sample_rate=48000"};
}

// The codecs and container options of each kind of file.
std::vector<std::string> Encoding(const CorpusSource& s) {
    // Only the name is looked at. A source without a branch here, such as the rotated clips or
    // hd-1080p, falls through to plain H.264 with AAC at the end.
    const std::string& n = s.name;
    if (n == "anamorphic-pal-16x9") {
        return {"-c:v", "mpeg2video", "-b:v", "3M", "-c:a", "mp2", "-ac", "2"};
    }
    if (n == "anamorphic-pal-4x3") {
        return {"-c:v", "mpeg2video", "-b:v", "3M", "-c:a", "ac3", "-ac", "2"};
    }
    if (n == "anamorphic-ntsc-4x3") {
        return {"-c:v", "mpeg4", "-q:v", "4", "-c:a", "libmp3lame", "-ac", "2"};
    }
    if (n == "hevc-main10") {
        // x265 prints its own log whatever ffmpeg's -v says, so it is quieted separately. The hvc1
        // tag is the one Apple players expect for HEVC in MP4.
        return {"-c:v",     "libx265",     "-x265-params", "log-level=error",
                "-pix_fmt", "yuv420p10le", "-tag:v",       "hvc1",
                "-c:a",     "aac",         "-ac",          "2"};
    }
    if (n == "h264-high10") {
        return {"-c:v", "libx264", "-pix_fmt", "yuv420p10le", "-c:a", "aac", "-ac", "2"};
    }
    if (n == "prores-422") {
        return {"-c:v",        "prores_ks", "-profile:v", "2",   "-pix_fmt",
                "yuv422p10le", "-c:a",      "pcm_s16le",  "-ac", "2"};
    }
    if (n == "odd-size") {
        return {"-c:v",      "libvpx", "-b:v", "800k",      "-deadline", "realtime",
                "-cpu-used", "8",      "-c:a", "libvorbis", "-ac",       "2"};
    }
    if (n == "interlaced-mpeg2") {
        // The two flags turn on interlaced motion estimation and DCT, and -top 1 agrees with the
        // tff mark from Stored. On a 720x576 frame, 4:3 means a pixel aspect of (4/3) / (720/576)
        // = 16/15, the value in the table.
        return {"-c:v", "mpeg2video", "-b:v", "4M",   "-flags", "+ilme+ildct", "-top",
                "1",    "-aspect",    "4:3",  "-c:a", "mp2",    "-ac",         "2"};
    }
    if (n == "interlaced-dv") {
        return {"-c:v", "dvvideo", "-aspect", "4:3", "-c:a", "pcm_s16le", "-ac", "2", "-f", "dv"};
    }
    if (n == "surround-5.1") {
        return {"-c:v", "libx264", "-pix_fmt", "yuv420p", "-c:a", "aac", "-ac", "6"};
    }
    if (n == "variable-rate") {
        // vfr lets the uneven frame times left by select through, where a constant rate would fill
        // the gaps with repeated frames.
        return {"-c:v", "libx264", "-pix_fmt", "yuv420p", "-fps_mode",
                "vfr",  "-c:a",    "aac",      "-ac",     "2"};
    }
    if (n == "silent") {
        return {"-c:v", "mpeg4", "-q:v", "4"};
    }
    if (n == "audio-only") {
        return {"-c:a", "libmp3lame", "-ac", "2"};
    }
    return {"-c:v", "libx264", "-pix_fmt", "yuv420p", "-c:a", "aac", "-ac", "2"};
}

// RunMerged returns the tool's messages along with its output, so on failure *error carries the
// complaint itself. On success *error is left as it was.
bool Run(const std::vector<std::string>& argv, std::string* error) {
    int code = -1;
    const std::string out = RunMerged(argv, &code);
    if (code != 0) {
        *error = argv[0] + " failed (" + std::to_string(code) + "): " + out;
        return false;
    }
    return true;
}

bool MakeWithGstreamer(const CorpusSource& s, const std::string& path, std::string* error) {
    // The counts end both test sources, which lets the muxer finish the file. One second gives 25
    // frames and 48000 / 1024 = 46.9, rounded to 47 sound blocks. The caps below fix 25 frames a
    // second, so the source's rate must be 25 for the picture to last s.seconds.
    const int frames = static_cast<int>(std::lround(s.seconds * s.rate));
    const int blocks = static_cast<int>(std::lround(s.seconds * 48000 / 1024));
    // A gray ground with a moving ball: the edges are never dark.
    return Run({"gst-launch-1.0",
                "-q",
                "videotestsrc",
                "num-buffers=" + std::to_string(frames),
                "pattern=ball",
                "background-color=0xffc0c0c0",
                "!",
                "video/x-raw,width=" + std::to_string(s.width) +
                    ",height=" + std::to_string(s.height) + ",framerate=25/1",
                "!",
                "videoconvert",
                "!",
                "video/x-raw,format=I420",
                "!",
                "theoraenc",
                "!",
                "oggmux",
                "name=mux",
                "!",
                "filesink",
                "location=" + path,
                "audiotestsrc",
                "num-buffers=" + std::to_string(blocks),
                "samplesperbuffer=1024",
                "!",
                "audio/x-raw,rate=48000,channels=2",
                "!",
                "audioconvert",
                "!",
                "vorbisenc",
                "!",
                "mux."},
               error);
}

bool MakeWithFfmpeg(const CorpusSource& s, const std::string& path, std::string* error) {
    std::vector<std::string> argv = {"ffmpeg", "-v", "error", "-y"};
    // Counts the inputs as they are added, since the -map loop below refers to them by position:
    // picture first, then tones, then subtitle.
    int inputs = 0;
    if (s.video) {
        argv.insert(argv.end(), {"-f", "lavfi", "-i", Picture(s) + Stored(s)});
        ++inputs;
    }
    for (int track = 0; track < s.audioTracks; ++track) {
        // Tracks differ in pitch, 440 Hz for the first and 880 Hz for the second, so they can be
        // told apart.
        const auto sine = Sine(440 * (track + 1));
        argv.insert(argv.end(), sine.begin(), sine.end());
        ++inputs;
    }
    if (s.subtitleTracks > 0) {
        const std::string srt = path + ".srt";
        WriteFile(srt,
                  "1\n00:00:00,000 --> 00:00:00,900\nA line of subtitle\n\n"
                  "2\n00:00:01,000 --> 00:00:01,900\nAnother line\n");
        argv.insert(argv.end(), {"-i", srt});
        ++inputs;
    }
    for (int i = 0; i < inputs; ++i) {
        // Without explicit maps ffmpeg would pick a single audio stream and drop the second track.
        argv.insert(argv.end(), {"-map", std::to_string(i)});
    }
    if (s.audioTracks > 1) {
        argv.insert(argv.end(),
                    {"-metadata:s:a:0", "language=eng", "-metadata:s:a:1", "language=fre"});
    }
    if (s.subtitleTracks > 0) {
        argv.insert(argv.end(), {"-c:s", "srt", "-metadata:s:s:0", "language=eng"});
    }
    // Placed after the inputs, this limits the output. The generated picture and tones would
    // otherwise run on forever.
    argv.insert(argv.end(), {"-t", Num(s.seconds)});
    const auto encoding = Encoding(s);
    argv.insert(argv.end(), encoding.begin(), encoding.end());
    if (s.rotation == 0) {
        argv.push_back(path);
        const bool ok = Run(argv, error);
        fs::remove(path + ".srt");
        return ok;
    }
    // FFmpeg writes a turn only when it copies the stream, and its muxer takes the tag as a
    // counterclockwise angle.
    const std::string upright = path + ".unturned.mp4";
    argv.push_back(upright);
    if (!Run(argv, error)) {
        return false;
    }
    // A clockwise turn of 90 is written as 360 - 90 = 270. The pixels are copied as they are,
    // already turned back by Stored.
    const bool ok =
        Run({"ffmpeg", "-v", "error", "-y", "-i", upright, "-c", "copy", "-metadata:s:v:0",
             "rotate=" + std::to_string((360 - s.rotation) % 360), path},
            error);
    fs::remove(upright);
    return ok;
}

}  // namespace

int CorpusSource::DisplayWidth() const {
    const bool turned = rotation == 90 || rotation == 270;
    // Computed in double so that 720 * 32 / 27 keeps its fraction until the final rounding. A
    // quarter turn swaps the sides, while 180 leaves them alone.
    const double w = static_cast<double>(width) * sarNum / sarDen;
    return static_cast<int>(std::lround(turned ? height : w));
}

int CorpusSource::DisplayHeight() const {
    const bool turned = rotation == 90 || rotation == 270;
    const double w = static_cast<double>(width) * sarNum / sarDen;
    return static_cast<int>(std::lround(turned ? w : height));
}

double CorpusSource::DisplayAspect() const {
    const bool turned = rotation == 90 || rotation == 270;
    if (width <= 0 || height <= 0) {
        return 0;
    }
    // Taken from the unrounded sizes: the NTSC 16:9 source gives 1.7778, where 853 / 480 would
    // give 1.7771.
    const double a = static_cast<double>(width) * sarNum / (static_cast<double>(height) * sarDen);
    return turned ? 1 / a : a;
}

void PrintTo(const CorpusSource& source, std::ostream* os) {
    *os << source.name;
}

const std::vector<CorpusSource>& CorpusSources() {
    // Built on the first call and kept until the program ends, so references from here and from
    // CorpusSourceNamed stay valid throughout a test run.
    static const std::vector<CorpusSource> table = MakeTable();
    return table;
}

const CorpusSource& CorpusSourceNamed(const std::string& name) {
    for (const CorpusSource& s : CorpusSources()) {
        if (s.name == name) {
            return s;
        }
    }
    throw std::out_of_range("no corpus source " + name);
}

std::string MakeCorpusFile(const CorpusSource& source, const std::string& folder,
                           std::string* error) {
    const std::string path = folder + source.file;
    // An existing file is returned without a check against the recipe. After a recipe changes, the
    // old file has to be deleted for the change to show.
    if (fs::exists(path)) {
        return path;
    }
    // Made under a passing name, so that a run cut short leaves no half file to reuse and two
    // test processes making it at once do not write into one file.
    const std::string partial = folder + "partial" + std::to_string(::getpid()) + "." + source.file;
    const bool made = source.madeByGstreamer ? MakeWithGstreamer(source, partial, error)
                                             : MakeWithFfmpeg(source, partial, error);
    if (!made) {
        fs::remove(partial);
        *error = source.name + ": " + *error;
        return "";
    }
    // A rename within one folder replaces the target in one step, so if two processes finish
    // together the later file simply takes the place of the first.
    fs::rename(partial, path);
    return path;
}
