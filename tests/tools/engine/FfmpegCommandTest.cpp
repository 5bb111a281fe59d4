/*
 * Checks the argument lists that BuildFfmpegCommand makes, first as plain text and then by running
 * them. A test turns option words into an EngineRequest with MustParse, sometimes replaces its
 * inputs to form a join, and passes it on with the names FFmpeg should read and the path it should
 * write. The text tests compare single options, filter strings and their order. The RealFfmpeg
 * tests hand the same kind of command to Spawn, then look at the result through ffprobe or its raw
 * bytes. They share one short clip, made once before the first of them runs.
 */
#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <map>
#include <memory>
#include <sstream>

#include "ArgumentsTestSupport.h"
#include "EngineArguments.h"
#include "FfmpegCommand.h"
#include "support/TempDir.h"

// POSIX leaves this declaration to the program. Spawn passes it on so that the child runs in the
// test's own environment.
extern char** environ;

namespace {

// ---------------------------------------------------------------------------------------------
// Running FFmpeg for real: an argv, never a shell.

struct RunResult {
    // Stays -1 when the program could not be started or was ended by a signal; otherwise it is the
    // exit code, so 0 means only success.
    int status = -1;
    std::string out;
    std::string err;
};

// Runs a program to its end and collects what it wrote. Output goes to files instead of pipes, so
// the child can fill both streams without blocking while the parent does nothing but wait.
RunResult Spawn(const Args& argv, const std::string& stdinPath = "", const std::string& cwd = "") {
    TempDir io;
    const std::string outPath = io / "stdout";
    const std::string errPath = io / "stderr";
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    // With no path given the child reads an empty stdin, not the terminal of whoever runs the
    // tests. With a path, the file plays the part of the pipe for commands that read pipe:0.
    posix_spawn_file_actions_addopen(
        &actions, 0, stdinPath.empty() ? "/dev/null" : stdinPath.c_str(), O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 1, outPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC,
                                     0600);
    posix_spawn_file_actions_addopen(&actions, 2, errPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC,
                                     0600);
    // File actions run in the child in the order they were added. The change of folder comes last,
    // so a relative stdinPath is still looked up from the test's own folder, while names in argv
    // are looked up from cwd.
    if (!cwd.empty()) {
        posix_spawn_file_actions_addchdir_np(&actions, cwd.c_str());
    }
    // The pointers borrow the strings of argv, which outlive the call. The cast is needed because
    // the spawn functions take non-const pointers, and the list has to end in a null pointer.
    std::vector<char*> raw;
    for (const std::string& a : argv) {
        raw.push_back(const_cast<char*>(a.c_str()));
    }
    raw.push_back(nullptr);
    RunResult result;
    pid_t pid = 0;
    // posix_spawnp returns an error number instead of setting errno, and finds a bare name such as
    // ffmpeg through PATH.
    if (posix_spawnp(&pid, argv[0].c_str(), &actions, nullptr, raw.data(), environ) == 0) {
        int status = 0;
        // A signal can interrupt the wait and make it return a negative value with the child still
        // running, so it is started again.
        while (waitpid(pid, &status, 0) < 0) {
        }
        result.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    }
    posix_spawn_file_actions_destroy(&actions);
    result.out = ReadFile(outPath);
    result.err = ReadFile(errPath);
    return result;
}

// "key=value" lines of every stream and the format, e.g. "codec_name=mpeg4".
std::string Probe(const std::string& file) {
    // nw=1 drops the section marks around the entries. Nothing then tells which stream a line came
    // from: a check for codec_name=mp3 is met by any stream that has it.
    return Spawn({"ffprobe", "-v", "error", "-show_entries",
                  "stream=codec_name,codec_tag_string,width,height,sample_rate,channels:format="
                  "format_name,duration",
                  "-of", "default=nw=1", file})
        .out;
}

// Compares whole lines, because a plain search for width=64 would also be met by width=640.
bool HasLine(const std::string& text, const std::string& line) {
    std::istringstream in(text);
    for (std::string l; std::getline(in, l);) {
        if (l == line) {
            return true;
        }
    }
    return false;
}

// Probe asks for a duration only from the format, so the first match is the file's own. The 9
// skips the text "duration=", and stod stops at the line end. Without an entry the -1 fails any
// check against a real length.
double Duration(const std::string& probe) {
    const std::size_t at = probe.find("duration=");
    return at == std::string::npos ? -1 : std::stod(probe.substr(at + 9));
}

// Bright pixels in 8-bit grey frames: drawn subtitle text on black.
int BrightFrames(const std::string& gray, std::size_t frameBytes) {
    // Counts the frames with at least one pixel above 128, not the pixels. An incomplete frame at
    // the end is ignored. frameBytes must be above zero, or the loop would not advance.
    int frames = 0;
    for (std::size_t at = 0; at + frameBytes <= gray.size(); at += frameBytes) {
        const auto begin = gray.begin() + static_cast<std::ptrdiff_t>(at);
        const auto end = begin + static_cast<std::ptrdiff_t>(frameBytes);
        // The cast matters where char is signed: a white pixel, 255, would otherwise compare as
        // -1. The bool adds 0 or 1 to the count.
        frames +=
            std::any_of(begin, end, [](char c) { return static_cast<unsigned char>(c) > 128; });
    }
    return frames;
}

}  // namespace

// ---------------------------------------------------------------------------------------------
// The FFmpeg command for the shipped templates.

namespace {

// Two parts of this template are expected to leave no filter behind: harddup does not show up in
// -vf, and volume=0 changes nothing, so there must be no -af.
const char kAviTemplate[] =
    "-ovc lavc -lavcopts vcodec=mpeg4:vbitrate=1800:aspect=4/3 -ffourcc DX50 -vf "
    "scale=640:-3,expand=640:480,harddup -ofps 25.000000 -oac mp3lame -lameopts cbr:br=128 "
    "-srate 44100 -channels 2 -af volume=0  -idx";
// The lowest, highest and wanted video rates are all 1150, which asks for a constant rate. The
// format xvcd has to come out as FFmpeg's vcd muxer with its own packet size and mux rate.
const char kVcdTemplate[] =
    "-ovc lavc -oac lavc -lavcopts "
    "vcodec=mpeg1video:vrc_buf_size=327:vrc_minrate=1150:vrc_maxrate=1150:vbitrate=1150:keyint="
    "18:acodec=mp2:abitrate=224:aspect=4/3 -vf scale=352:240,harddup -ofps 30000/1001 -srate "
    "44100 -channels 2 -af volume=0  -of mpeg -mpegopts format=xvcd";
// Here the volume is not zero, so -4 has to become an audio filter in decibels, volume=-4dB.
// threads=auto becomes FFmpeg's 0, its value for choosing the number itself.
const char kMp4Template[] =
    "-ovc x264 -x264encopts bitrate=900:threads=auto -vf scale=640:360,harddup -ofps 25.000000 "
    "-oac lavc -lavcopts acodec=aac:abitrate=128 -srate 44100 -channels 2 -af volume=-4  -of "
    "lavf -lavfopts format=mp4";
const char kDvdTemplate[] =
    "-ovc lavc -oac lavc -lavcopts "
    "vcodec=mpeg2video:vrc_buf_size=1835:vrc_maxrate=9800:vbitrate=6000:keyint=15:acodec=ac3:"
    "abitrate=192:aspect=16/9 -vf scale=720:576,harddup -ofps 25.000000 -srate 48000 -channels 2 "
    "-af volume=0  -of mpeg -mpegopts format=dvd:tsaf";
// The format name xxxx selects nothing by itself: the container follows the output's name, so
// o.mkv gives matroska.
const char kCopyTemplate[] = "-ovc copy -oac copy  -of xxxx";
// No video bitrate is given, which is expected to yield 800k. The rate 23.976025 is about one
// millionth away from 24000/1001 and has to be turned into that exact fraction.
const char kIdentify[] =
    "-oac mp3lame -ovc lavc -of mpeg -lameopts abr:br=192:mode=0 -lavcopts "
    "vcodec=mpeg1video:keyint=12 -mpegopts format=mpeg1 -ofps 23.976025";

// The input and output are added after the text has been split into words, so names with spaces or
// quotes stay single arguments. The template text itself cannot carry such names.
Args TemplateArgs(const std::string& input, const std::string& text, const std::string& output) {
    Args args = Words(text);
    args.insert(args.begin(), input);
    args.insert(args.end(), {"-o", output});
    return args;
}

}  // namespace

// Checks chosen pairs, not the whole list, so options may change places without failing it. The
// fixed start, the output at the end and the options that must not appear are checked separately.
TEST(BuildFfmpegCommand, Templates) {
    struct Case {
        const char* text;
        std::string output;
        std::vector<std::pair<std::string, std::string>> present;
        std::vector<std::string> absent;
    };
    // The first case derives its height from the display aspect: a 16:9 source gives trunc(640 /
    // (16/9) / 2) * 2 = 360, always even. The pad then makes it 480 high with (480 - 360) / 2 = 60
    // rows above. The max() keeps the pad from ever being smaller than the picture, which FFmpeg
    // would refuse.
    const Case cases[] = {
        {kAviTemplate,
         "o.avi",
         {{"-c:v", "mpeg4"},
          {"-b:v", "1800k"},
          {"-vtag", "DX50"},
          {"-aspect", "4:3"},
          {"-vf",
           "scale=640:trunc(ow/dar/2)*2,pad=max(iw\\,640):max(ih\\,480):(ow-iw)/2:(oh-ih)/2"},
          {"-r", "25"},
          {"-fps_mode", "cfr"},
          {"-c:a", "libmp3lame"},
          {"-b:a", "128k"},
          {"-ar", "44100"},
          {"-ac", "2"},
          {"-f", "avi"}},
         {"-af", "-abr"}},
        {kVcdTemplate,
         "o.mpg",
         {{"-c:v", "mpeg1video"},
          {"-b:v", "1150k"},
          {"-minrate", "1150k"},
          {"-maxrate", "1150k"},
          {"-bufsize", "327k"},
          {"-g", "18"},
          {"-aspect", "4:3"},
          {"-vf", "scale=352:240"},
          {"-r", "30000/1001"},
          {"-c:a", "mp2"},
          {"-b:a", "224k"},
          {"-f", "vcd"},
          {"-packetsize", "2324"},
          {"-muxrate", "1411200"}},
         {"-vtag", "-af"}},
        {kMp4Template,
         "o.mp4",
         {{"-c:v", "libx264"},
          {"-b:v", "900k"},
          {"-threads", "0"},
          {"-vf", "scale=640:360"},
          {"-r", "25"},
          {"-c:a", "aac"},
          {"-b:a", "128k"},
          {"-af", "volume=-4dB"},
          {"-f", "mp4"}},
         {"-vtag"}},
        {kDvdTemplate,
         "o.vob",
         {{"-c:v", "mpeg2video"},
          {"-b:v", "6000k"},
          {"-maxrate", "9800k"},
          {"-bufsize", "1835k"},
          {"-g", "15"},
          {"-aspect", "16:9"},
          {"-vf", "scale=720:576"},
          {"-c:a", "ac3"},
          {"-b:a", "192k"},
          {"-ar", "48000"},
          {"-f", "dvd"}},
         {"-packetsize"}},
        {kCopyTemplate,
         "o.mkv",
         {{"-c:v", "copy"}, {"-c:a", "copy"}, {"-c:s", "copy"}, {"-f", "matroska"}},
         {"-vf", "-af", "-b:v", "-r"}},
        {kIdentify,
         "test.mpg",
         {{"-c:v", "mpeg1video"},
          {"-b:v", "800k"},
          {"-g", "12"},
          {"-r", "24000/1001"},
          {"-c:a", "libmp3lame"},
          {"-abr", "1"},
          {"-b:a", "192k"},
          {"-f", "mpeg"}},
         {}},
    };
    for (const Case& c : cases) {
        // The request names c.output, but the command has to write to the path given as the third
        // argument, here under another folder and with a prefix.
        const EngineRequest r = MustParse(TemplateArgs("/v/in.mkv", c.text, c.output));
        const Args cmd = BuildFfmpegCommand(r, r.inputs, "/t/part-" + c.output);
        const std::string shown = std::string(c.text) + "\n" + Show(cmd);
        // Seven fixed arguments and at least one more. This has to stop the test, because the
        // range taken next would run past the end of a shorter list.
        ASSERT_GE(cmd.size(), 8u);
        // -progress pipe:1 writes progress as key=value lines to stdout, where Convert later looks
        // for progress=end. -nostdin turns off only FFmpeg's keyboard control; input from pipe:0
        // still works.
        EXPECT_EQ(
            Args(cmd.begin(), cmd.begin() + 7),
            (Args{"ffmpeg", "-hide_banner", "-nostdin", "-y", "-progress", "pipe:1", "-nostats"}));
        EXPECT_EQ(ValueOf(cmd, "-i"), "/v/in.mkv") << shown;
        EXPECT_EQ(cmd.back(), "/t/part-" + c.output) << shown;
        // The question mark makes the mapping optional, so a source without a picture or without
        // sound is not refused for that reason.
        EXPECT_TRUE(HasPair(cmd, "-map", "0:v:0?")) << shown;
        EXPECT_TRUE(HasPair(cmd, "-map", "0:a:0?")) << shown;
        for (const auto& [option, value] : c.present) {
            EXPECT_EQ(ValueOf(cmd, option), value) << option << " in " << shown;
        }
        for (const std::string& option : c.absent) {
            EXPECT_EQ(IndexOf(cmd, option), -1) << option << " in " << shown;
        }
        // Comparing two booleans checks both directions: subtitles are mapped for the mkv output
        // and for none of the others.
        EXPECT_EQ(c.output == "o.mkv", HasPair(cmd, "-map", "0:s?")) << shown;
    }
}

// FFmpeg applies an option to the next file named after it, so the position decides the meaning.
// Before -i, -ss seeks in the source and -t limits how much of it is read.
TEST(BuildFfmpegCommand, SeekAndLengthAreInputOptions) {
    const EngineRequest r = MustParse(
        {"-ss", "10", "-endpos", "5.5", "/v/in.mkv", "-aid", "1", "-ovc", "lavc", "-o", "o.avi"});
    const Args cmd = BuildFfmpegCommand(r, r.inputs, "/t/o.avi");
    const std::ptrdiff_t input = IndexOf(cmd, "-i");
    // IndexOf gives -1 for an option that is not there, which would also count as lying before the
    // input. The pair checks on -ss and -t rule that out for the two order checks.
    ASSERT_GT(input, 0);
    EXPECT_TRUE(HasPair(cmd, "-ss", "10"));
    EXPECT_TRUE(HasPair(cmd, "-t", "5.5"));
    EXPECT_LT(IndexOf(cmd, "-ss"), input);
    EXPECT_LT(IndexOf(cmd, "-t"), input);
    EXPECT_TRUE(HasPair(cmd, "-map", "0:a:1?"));

    // The decoder-script road reads a pipe, seeking the same way.
    const Args piped = BuildFfmpegCommand(r, r.inputs, "/t/o.avi", "matroska");
    // The fourth argument is the format of the piped data. The output has a -f of its own, so the
    // check looks for the pair and not just for the option.
    EXPECT_TRUE(HasPair(piped, "-f", "matroska"));
    EXPECT_EQ(ValueOf(piped, "-i"), "pipe:0");
    EXPECT_LT(IndexOf(piped, "-ss"), IndexOf(piped, "-i"));
}

// FFmpeg would take an output name that starts with a dash for an option. A leading ./ names the
// same file and starts with a dot instead.
TEST(BuildFfmpegCommand, RelativeNamesCannotPassForOptions) {
    const EngineRequest r = MustParse({"-in.mkv", "-o", "-out.avi"});
    const Args cmd = BuildFfmpegCommand(r, r.inputs, "-part.avi");
    EXPECT_EQ(ValueOf(cmd, "-i"), "./-in.mkv");
    EXPECT_EQ(cmd.back(), "./-part.avi");
}

TEST(BuildFfmpegCommand, SubtitleBurnIn) {
    const std::string file = "/s/it's [1].srt";
    const EngineRequest r =
        MustParse({"/v/in.mkv", "-ovc", "lavc", "-vf", "scale=640:480", "-sub", file, "-subcp",
                   "CP1251", "-font", "/f/a b/x.ttf", "-subpos", "90", "-subwidth", "80",
                   "-subfont-text-scale", "5", "-o", "o.avi"});
    // The subtitles filter stands after the scale, so text is drawn at the output's size. The
    // margins fit the 384 by 288 canvas FFmpeg uses for text subtitles: position 90 leaves 10
    // percent of 288, 28.8 or 29, below, and width 80 leaves 10 percent of 384, 38.4 or 38, on
    // each side. The commas inside the style are escaped because a bare one would end the filter.
    const Args cmd = BuildFfmpegCommand(r, r.inputs, "/t/o.avi");
    // The font file does not exist here, so no FontName: libass searches fontsdir.
    EXPECT_EQ(ValueOf(cmd, "-vf"),
              "scale=640:480,subtitles=filename=" + EscapeFilterValue(file) +
                  ":charenc=CP1251:fontsdir=" + EscapeFilterValue("/f/a b") +
                  ":force_style=Fontsize=24\\,MarginV=29\\,MarginL=38\\,MarginR=38");

    // An embedded track comes from the input; a start shifts the clock back for it.
    const EngineRequest e =
        MustParse({"/v/in.mkv", "-ss", "12", "-ovc", "lavc", "-sid", "1", "-o", "o.avi"});
    // After an input seek the frames start again at 0, while the filter reads its text by the
    // source's clock. Adding 12 s makes the first frame look up the text for second 12; the last
    // setpts brings the output back to 0.
    EXPECT_EQ(ValueOf(BuildFfmpegCommand(e, e.inputs, "/t/o.avi"), "-vf"),
              "setpts=PTS+12/TB,subtitles=filename=/v/in.mkv:si=1:force_style=Fontsize=19\\,"
              "MarginV=0\\,MarginL=0\\,MarginR=0,setpts=PTS-STARTPTS");

    // On the pipe road the track is still read from the source file.
    EXPECT_NE(ValueOf(BuildFfmpegCommand(e, {}, "/t/o.avi", "matroska"), "-vf")
                  .find("filename=/v/in.mkv:"),
              std::string::npos);

    // Growing text scales give growing text.
    long previous = 0;
    // The comparison is strict and starts from 0, so each size must be positive and larger than
    // the one before. Two scales rounded to the same size would fail.
    for (const char* scale : {"3", "4", "5"}) {
        const EngineRequest s = MustParse({"/v/in.mkv", "-ovc", "lavc", "-sid", "0",
                                           "-subfont-text-scale", scale, "-o", "o.avi"});
        const std::string vf = ValueOf(BuildFfmpegCommand(s, s.inputs, "/t/o.avi"), "-vf");
        const std::size_t at = vf.find("Fontsize=");
        // Has to stop the test: npos + 9 wraps round to 8, and the number would be read from the
        // wrong place.
        ASSERT_NE(at, std::string::npos) << vf;
        const long size = std::stol(vf.substr(at + 9));
        EXPECT_GT(size, previous) << vf;
        previous = size;
    }

    // Copying the video leaves no room for burning in.
    const EngineRequest c =
        MustParse({"/v/in.mkv", "-ovc", "copy", "-oac", "copy", "-sid", "0", "-o", "o.mkv"});
    // Filters work on decoded frames, which a copied stream does not have, so the chosen subtitle
    // track must not bring in a -vf.
    EXPECT_EQ(IndexOf(BuildFfmpegCommand(c, c.inputs, "/t/o.mkv"), "-vf"), -1);
}

TEST(BuildFfmpegCommand, SubtitleFontNameComesFromTheFontFile) {
    const std::string font = "/usr/share/fonts/truetype/dejavu/DejaVuSerif-Bold.ttf";
    if (!std::filesystem::exists(font)) {
        GTEST_SKIP() << "no DejaVu fonts";
    }
    const EngineRequest r =
        MustParse({"/v/in.mkv", "-ovc", "lavc", "-sid", "0", "-font", font, "-o", "o.avi"});
    const std::string vf = ValueOf(BuildFfmpegCommand(r, r.inputs, "/t/o.avi"), "-vf");
    // The colon at the end of the pattern makes the folder the whole value, with no file name
    // after it.
    EXPECT_NE(vf.find(":fontsdir=/usr/share/fonts/truetype/dejavu:"), std::string::npos) << vf;
    // The style needs the family name stored in the font, not the file's name. The escaped comma
    // ends the pattern, so "DejaVu Serif Bold" would not pass.
    EXPECT_NE(vf.find("force_style=FontName=DejaVu Serif\\,"), std::string::npos) << vf;
}

TEST(BuildFfmpegCommand, JoinForms) {
    // Both sides copied: the concat demuxer over the caller's list file, seeking on it.
    const EngineRequest copy =
        MustParse(TemplateArgs("/v/a.mkv", "-ss 2 -ovc copy -oac copy -of xxxx", "/o/j.mkv"));
    // A join is a parsed request whose inputs are replaced afterwards. They tell how many pieces
    // there are, while the second argument tells what FFmpeg opens: here two pieces, but one list
    // file.
    EngineRequest copyJoin = copy;
    copyJoin.inputs = {"/v/a.mkv", "/v/b.mkv"};
    const Args demux = BuildFfmpegCommand(copyJoin, {"/t/list.txt"}, "/t/j.mkv");
    const std::ptrdiff_t input = IndexOf(demux, "-i");
    // Keeps the range that starts four places before -i inside the list. In that range, -safe 0 is
    // what lets the concat demuxer accept absolute paths from the list.
    ASSERT_GE(input, 4);
    EXPECT_EQ(Args(demux.begin() + input - 4, demux.begin() + input + 2),
              (Args{"-f", "concat", "-safe", "0", "-i", "/t/list.txt"}));
    EXPECT_LT(IndexOf(demux, "-ss"), input);
    EXPECT_TRUE(HasPair(demux, "-c:v", "copy"));
    EXPECT_TRUE(HasPair(demux, "-c:a", "copy"));
    EXPECT_EQ(IndexOf(demux, "-filter_complex"), -1);

    // Re-encoded with a template size: every input scaled to it, then the concat filter.
    EngineRequest sized = MustParse(TemplateArgs(
        "/v/a.mkv", "-ovc lavc -vf scale=352:288,harddup -oac lavc -af volume=3 -aid 1",
        "/o/j.mpg"));
    sized.inputs = {"/v/a.mkv", "/v/b.mkv", "/v/c.mkv"};
    // The concat filter needs equal sizes and pixel shapes, hence scale and setsar=1 on each
    // input. It takes its streams piece by piece, picture then sound, so the labels alternate. The
    // template's own filters run once more on the joined result, which is why the scale appears
    // again after [cv].
    const Args filtered = BuildFfmpegCommand(sized, sized.inputs, "/t/j.mpg");
    EXPECT_EQ(ValueOf(filtered, "-filter_complex"),
              "[0:v:0]scale=352:288,setsar=1[v0];[1:v:0]scale=352:288,setsar=1[v1];"
              "[2:v:0]scale=352:288,setsar=1[v2];"
              "[v0][0:a:1][v1][1:a:1][v2][2:a:1]concat=n=3:v=1:a=1[cv][ca];"
              "[cv]scale=352:288[vout];[ca]volume=3dB[aout]");
    EXPECT_TRUE(HasPair(filtered, "-map", "[vout]"));
    EXPECT_TRUE(HasPair(filtered, "-map", "[aout]"));
    // FFmpeg refuses a simple filter on a stream that comes out of a complex graph, so both chains
    // have to live inside the graph.
    EXPECT_EQ(IndexOf(filtered, "-vf"), -1);
    EXPECT_EQ(IndexOf(filtered, "-af"), -1);
    Args inputs;
    // Collects every -i, in order. The graph addresses inputs by number, so swapping two of them
    // would join the wrong pieces without any error.
    for (std::size_t i = 0; i + 1 < filtered.size(); ++i) {
        if (filtered[i] == "-i") {
            inputs.push_back(filtered[i + 1]);
        }
    }
    EXPECT_EQ(inputs, sized.inputs);

    // No size to aim at: the later inputs take the first one's.
    EngineRequest plain = MustParse(TemplateArgs(
        "/v/a.mkv", "-ss 1 -ovc lavc -lavcopts vcodec=mpeg4 -oac mp3lame", "/o/j.avi"));
    plain.inputs = {"/v/a.mkv", "/v/b.mkv"};
    // The first picture is brought to square pixels and an even width: 720 wide with a pixel
    // aspect of 16/15 becomes 768. scale2ref then fits the next input to it and hands the
    // reference on as r1. A label can be used only once, so the concat takes r1 and not r0.
    const Args scaled = BuildFfmpegCommand(plain, plain.inputs, "/t/j.avi");
    EXPECT_EQ(ValueOf(scaled, "-filter_complex"),
              "[0:v:0]scale=trunc(iw*sar/2)*2:ih,setsar=1[r0];[1:v:0][r0]scale2ref[s1][r1];"
              "[s1]setsar=1[v1];[r1][0:a:0][v1][1:a:0]concat=n=2:v=1:a=1[cv][ca]");
    // With no template filters left to run after the join, the concat's own output is mapped
    // directly.
    EXPECT_TRUE(HasPair(scaled, "-map", "[cv]"));
    // A start applies to the joined whole, after the inputs.
    EXPECT_GT(IndexOf(scaled, "-ss"), IndexOf(scaled, "-filter_complex"));
}

// A value is read twice, first as a filter option and then as part of the graph, so it is escaped
// twice. "it's" becomes it\'s and then it\\\'s, since the second pass escapes both the backslash
// and the quote. A comma means something only to the graph and gets one backslash.
TEST(EscapeFilterValue, BothLevels) {
    // FFmpeg trims bare spaces at the ends of a value. The leading one is shielded by the first
    // pass, after which it no longer stands first; the trailing one is still last and is escaped
    // again. Spaces inside stay as they are, and so do bytes that are not valid UTF-8.
    const std::pair<std::string, std::string> cases[] = {
        {"plain.srt", "plain.srt"},       {"/a b/c.srt", "/a b/c.srt"},
        {"it's", R"(it\\\'s)"},           {"a:b", R"(a\\:b)"},
        {"[x],y;z", R"(\[x\]\,y\;z)"},    {R"(back\slash)", R"(back\\\\slash)"},
        {R"(say "hi")", R"(say "hi")"},   {" lead", R"(\\ lead)"},
        {"trail ", R"(trail\\\ )"},       {"-dash", "-dash"},
        {"\xc3\xa9\xff", "\xc3\xa9\xff"},
    };
    for (const auto& [given, expected] : cases) {
        EXPECT_EQ(EscapeFilterValue(given), expected) << given;
    }
}

TEST(ConcatListText, QuotesEveryNameAndMakesItAbsolute) {
    // Backslashes and double quotes are plain characters inside single quotes. A single quote has
    // to close the quoting, stand escaped by itself and open it again.
    EXPECT_EQ(ConcatListText({"/v/a b.mkv", "/v/it's.mkv", R"(/v/back\slash "q".mkv)"}),
              "ffconcat version 1.0\n"
              "file '/v/a b.mkv'\n"
              "file '/v/it'\\''s.mkv'\n"
              "file '/v/back\\slash \"q\".mkv'\n");
    // The concat demuxer looks up relative names from the list file's folder, so the current
    // folder has to be written into the entry.
    EXPECT_EQ(
        ConcatListText({"-rel.mkv"}),
        "ffconcat version 1.0\nfile '" + std::filesystem::current_path().string() + "/-rel.mkv'\n");
    // The list has one entry per line, so a name with a line break cannot be written. One such
    // name empties the whole text instead of quietly dropping a piece from the join.
    EXPECT_EQ(ConcatListText({"/v/a.mkv", "/v/line\nbreak.mkv"}), "");
}

// ---------------------------------------------------------------------------------------------
// The produced commands against the real FFmpeg, on 64x48 one-second clips.

class RealFfmpeg : public ::testing::Test {
protected:
    // Runs once for the whole suite. The tests share the clip and the folder, so a test must leave
    // the clip unchanged and should expect files from earlier tests to be there.
    static void SetUpTestSuite() {
        dir_ = std::make_unique<TempDir>();
        // The folder and the clip both carry kHostile, so paths built from them take it through
        // the parser, the escaping and FFmpeg itself.
        folder_ = dir_->path() + kHostile + "/";
        std::filesystem::create_directory(folder_);
        clip_ = folder_ + kHostile + ".mkv";
        MakeClip("testsrc2=size=64x48:rate=25", "sine=f=440:sample_rate=44100", clip_);
    }
    static void TearDownTestSuite() { dir_.reset(); }

    static void MakeClip(const std::string& video, const std::string& audio,
                         const std::string& path) {
        // The lavfi sources never end by themselves; -t after the inputs limits the output to one
        // second. The function returns nothing because ASSERT_EQ can only be used in a void
        // function.
        const RunResult r = Spawn({"ffmpeg",  "-hide_banner", "-nostdin", "-y",  "-v",   "error",
                                   "-f",      "lavfi",        "-i",       video, "-f",   "lavfi",
                                   "-i",      audio,          "-t",       "1",   "-c:v", "libx264",
                                   "-preset", "ultrafast",    "-c:a",     "aac", path});
        ASSERT_EQ(r.status, 0) << r.err;
    }

    // Parses, builds and runs; returns the output's probe.
    static std::string Convert(const Args& args, const std::string& outputName,
                               const Args& inputs = {}) {
        // The name after -o in the arguments only feeds the parser; the file is written to folder_
        // + outputName. Without explicit inputs the parsed ones are used.
        const EngineRequest r = MustParse(args);
        const std::string out = folder_ + outputName;
        const Args cmd = BuildFfmpegCommand(r, inputs.empty() ? r.inputs : inputs, out);
        const RunResult run = Spawn(cmd);
        // These checks do not stop the function, so the caller still gets a probe of whatever was
        // written, and its own messages can show it.
        EXPECT_EQ(run.status, 0) << Show(cmd) << "\n" << run.err;
        EXPECT_NE(run.out.find("progress=end"), std::string::npos);
        return Probe(out);
    }

    // Static because GoogleTest builds a new fixture object for each test, and ordinary members
    // would not carry the clip from one to the next.
    static std::unique_ptr<TempDir> dir_;
    static std::string folder_;
    static std::string clip_;
};

std::unique_ptr<TempDir> RealFfmpeg::dir_;
std::string RealFfmpeg::folder_;
std::string RealFfmpeg::clip_;

TEST_F(RealFfmpeg, TemplatesProduceTheRequestedStreams) {
    struct Case {
        std::string text;
        std::string output;
        std::vector<std::string> lines;
    };
    // The names asked for and found can differ: wmv8 is reported as wmv2, real as ac3, and xvid as
    // mpeg4 with the XVID tag. The copy case shows the clip's own 64 wide h264 and aac. The 3gp
    // case scales because the H.263 encoder accepts only a few fixed sizes, and 64x48 is not one
    // of them.
    const Case cases[] = {
        {kAviTemplate,
         "o.avi",
         {"codec_name=mpeg4", "codec_tag_string=DX50", "width=640", "height=480", "codec_name=mp3",
          "sample_rate=44100", "channels=2", "format_name=avi"}},
        {kVcdTemplate,
         "o.mpg",
         {"codec_name=mpeg1video", "width=352", "height=240", "codec_name=mp2",
          "format_name=mpeg"}},
        {kMp4Template,
         "o.mp4",
         {"codec_name=h264", "width=640", "height=360", "codec_name=aac",
          "format_name=mov,mp4,m4a,3gp,3g2,mj2"}},
        {kDvdTemplate,
         "o.vob",
         {"codec_name=mpeg2video", "width=720", "height=576", "codec_name=ac3",
          "sample_rate=48000"}},
        {kCopyTemplate, "o.mkv", {"codec_name=h264", "width=64", "codec_name=aac"}},
        {std::string("-endpos 0.5 ") + kIdentify,
         "test.mpg",
         {"codec_name=mpeg1video", "codec_name=mp3"}},
        {"-ovc xvid -xvidencopts bitrate=300 -oac mp3lame -lameopts vbr=2:q=6",
         "x.avi",
         {"codec_name=mpeg4", "codec_tag_string=XVID", "codec_name=mp3"}},
        {"-ovc lavc -oac lavc -lavcopts vcodec=wmv8:acodec=wmav2:abitrate=64 -of lavf -lavfopts "
         "format=wmv",
         "o.wmv",
         {"codec_name=wmv2", "codec_name=wmav2", "format_name=asf"}},
        {"-ovc lavc -oac lavc -lavcopts vcodec=rv20:acodec=real -of lavf -lavfopts format=rm",
         "o.rm",
         {"codec_name=rv20", "codec_name=ac3", "format_name=rm"}},
        {"-ovc lavc -oac lavc -lavcopts vcodec=flv:acodec=mp3:abitrate=64 -srate 44100 -of lavf "
         "-lavfopts format=flv",
         "o.flv",
         {"codec_name=flv1", "codec_name=mp3", "format_name=flv"}},
        {"-ovc lavc -oac lavc -lavcopts vcodec=h263:acodec=aac:abitrate=32 -vf scale=176:144 "
         "-srate 8000 -channels 1 -of lavf -lavfopts format=3gp",
         "o.3gp",
         {"codec_name=h263", "width=176", "codec_name=aac", "channels=1"}},
        {"-ovc copy -oac mp3lame -of xxxx", "o.mp3", {"codec_name=mp3", "format_name=mp3"}},
    };
    for (const Case& c : cases) {
        const std::string probe = Convert(TemplateArgs(clip_, c.text, c.output), c.output);
        for (const std::string& line : c.lines) {
            EXPECT_TRUE(HasLine(probe, line)) << line << " after " << c.text << "\n" << probe;
        }
    }
}

TEST_F(RealFfmpeg, VideoCdPacksFillWholeSectors) {
    Convert(TemplateArgs(clip_, kVcdTemplate, "vcd.mpg"), "vcd.mpg");
    const std::string data = ReadFile(folder_ + "vcd.mpg");
    // The length has to be given: the code starts with zero bytes, and a string built from the
    // bare literal would end at the first and be empty.
    const std::string pack("\x00\x00\x01\xba", 4);
    // Guarantees that the comparison at offset 2324 lies inside the data and that the file holds
    // more than two packs, so the spacing is really tested.
    ASSERT_GT(data.size(), 2 * 2324u);
    EXPECT_EQ(data.size() % 2324, 0u);
    EXPECT_EQ(data.compare(0, 4, pack), 0);
    EXPECT_EQ(data.compare(2324, 4, pack), 0);
}

TEST_F(RealFfmpeg, DisplayAspectDerivedSizeFitsTheExpandBox) {
    // A 2:1 picture in square 64x64 storage: FFmpeg's own -2 would give 640x640 and make the pad
    // fail; the display aspect gives 640x320 inside 640x480.
    const std::string wide = folder_ + "wide.mkv";
    MakeClip("testsrc2=size=64x64:rate=25,setsar=2", "sine", wide);
    // The pad fills the rest of the box: (480 - 320) / 2 = 80 rows above the picture and as many
    // below, which is why the probe shows the full 480.
    const std::string probe = Convert(TemplateArgs(wide, kAviTemplate, "w.avi"), "w.avi");
    EXPECT_TRUE(HasLine(probe, "width=640")) << probe;
    EXPECT_TRUE(HasLine(probe, "height=480")) << probe;
}

TEST_F(RealFfmpeg, TrimAndPipeInput) {
    const EngineRequest r =
        MustParse(TemplateArgs(clip_, "-ss 0.25 -endpos 0.5 -ovc lavc -oac lavc", "t.avi"));
    const std::string out = folder_ + "t.avi";
    // No input is named, since the data arrives on stdin. Starting at 0.25 s and lasting 0.5 s
    // stays within the one-second clip, so the length is set by the trim and not by the end of the
    // source.
    const RunResult run = Spawn(BuildFfmpegCommand(r, {}, out, "matroska"), clip_);
    ASSERT_EQ(run.status, 0) << run.err;
    EXPECT_NEAR(Duration(Probe(out)), 0.5, 0.1);
}

TEST_F(RealFfmpeg, RelativeNamesWithLeadingDash) {
    // Besides the dash, the colon matters: FFmpeg could take "-in" for a protocol name. With ./ in
    // front, the slash comes before the colon and the whole is read as a file name.
    std::filesystem::copy_file(clip_, folder_ + "-in:put.mkv",
                               std::filesystem::copy_options::overwrite_existing);
    const EngineRequest r = MustParse({"-in:put.mkv", "-ovc", "lavc", "-o", "-out.avi"});
    // The names are relative, so the child is started inside folder_ to find its input and leave
    // its output there.
    const RunResult run = Spawn(BuildFfmpegCommand(r, r.inputs, "-out.avi"), "", folder_);
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_TRUE(std::filesystem::exists(folder_ + "-out.avi"));
}

TEST_F(RealFfmpeg, SubtitlesFromHostileNamesAreDrawnAtTheSourceTime) {
    const std::string srt = folder_ + kHostile + ".srt";
    // The same file serves twice: burned in from outside through -sub, and stored in the black
    // video below as an embedded track for -sid.
    WriteFile(srt, "1\n00:00:00,600 --> 00:00:01,000\nHELLO\n");
    const std::string black = folder_ + "black.mkv";
    ASSERT_EQ(Spawn({"ffmpeg", "-nostdin", "-y", "-v", "error", "-f", "lavfi", "-i",
                     "color=c=black:s=64x64:r=10:d=1", "-i", srt, "-c:s", "srt", black})
                  .status,
              0);
    const std::string font = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";
    const std::string fontCopy = folder_ + kHostile + ".ttf";
    if (std::filesystem::exists(font)) {
        std::filesystem::copy_file(font, fontCopy,
                                   std::filesystem::copy_options::overwrite_existing);
    }
    struct Case {
        Args subtitle;
        std::string start;
        int brightFrames;
    };
    // Frames at 10 fps; the text shows from 0.6 s to 1.0 s of the source.
    const Case cases[] = {
        {{"-sub", srt, "-subcp", "UTF-8", "-font", fontCopy}, "0", 4},
        {{"-sub", srt}, "0.5", 4},  // still from 0.6 s: frames 1-4 of the trimmed output
        {{"-sid", "0"}, "0.5", 4},  // the embedded copy of the same text
        {{"-sid", "0"}, "0", 4},
    };
    // From the start, the frames at 0.6, 0.7, 0.8 and 0.9 s carry text: four. From 0.5 s only five
    // frames are left, and the same four must be lit. If the text followed the trimmed clock,
    // those frames would stand at 0 to 0.4 s and none would be lit.
    for (const Case& c : cases) {
        Args args = {black, "-ss", c.start, "-ovc", "lavc", "-subfont-text-scale", "8"};
        args.insert(args.end(), c.subtitle.begin(), c.subtitle.end());
        args.insert(args.end(), {"-o", "x.gray"});
        EngineRequest r = MustParse(args);
        // Raw grey frames to count the ones with text on them.
        r.ffmpegOutputOptions = {"-pix_fmt", "gray"};
        // Raw video has no headers and grey takes one byte per pixel, so the file is just frames
        // of 64 * 64 = 4096 bytes that BrightFrames can step through.
        r.container = "rawvideo";
        const std::string out = folder_ + "frames.gray";
        const Args cmd = BuildFfmpegCommand(r, r.inputs, out);
        const RunResult run = Spawn(cmd);
        ASSERT_EQ(run.status, 0) << Show(cmd) << "\n" << run.err;
        EXPECT_EQ(BrightFrames(ReadFile(out), 64 * 64), c.brightFrames) << Show(cmd);
    }
}

TEST_F(RealFfmpeg, JoinsInOrder) {
    const std::string second = folder_ + "it's \\ -two.mkv";
    // Differs from the shared clip in width, 32 against 64, and in sample rate, so a join has to
    // convert both.
    MakeClip("testsrc2=size=32x48:rate=25", "sine=sample_rate=22050", second);
    const Args inputs = {clip_, second};

    // Copy: the concat demuxer over a list file.
    EngineRequest copy = MustParse(TemplateArgs(clip_, "-ovc copy -oac copy", "j.mkv"));
    // The clip is joined to itself because copied streams are not converted and need to match from
    // piece to piece.
    copy.inputs = {clip_, clip_};
    const std::string list = folder_ + "list.txt";
    WriteFile(list, ConcatListText(copy.inputs));
    const RunResult demux = Spawn(BuildFfmpegCommand(copy, {list}, folder_ + "j.mkv"));
    ASSERT_EQ(demux.status, 0) << demux.err;
    EXPECT_NEAR(Duration(Probe(folder_ + "j.mkv")), 2.0, 0.15);

    // Re-encoded inputs of different sizes and sample rates, with and without a template size.
    const std::pair<std::string, std::string> cases[] = {
        {"-ovc x264 -x264encopts bitrate=1500 -oac lavc -lavcopts acodec=aac:abitrate=128", "64"},
        {"-ovc lavc -lavcopts vcodec=mpeg4:vbitrate=1800 -ffourcc DX50 -oac mp3lame -lameopts "
         "cbr:br=128",
         "64"},
        {"-ovc lavc -vf scale=96:80 -oac lavc", "96"},
    };
    // Without a template size the joined picture keeps the first input's width, 64, though the
    // second is only 32 wide. With scale=96:80 both are brought to 96.
    for (const auto& [text, width] : cases) {
        EngineRequest r = MustParse(TemplateArgs(clip_, text, "j.avi"));
        r.inputs = inputs;
        const RunResult run = Spawn(BuildFfmpegCommand(r, inputs, folder_ + "j.avi"));
        ASSERT_EQ(run.status, 0) << text << "\n" << run.err;
        const std::string probe = Probe(folder_ + "j.avi");
        // Two one-second clips give about 2 s. A join that lost a piece would show about 1 s, far
        // outside the tolerance.
        EXPECT_NEAR(Duration(probe), 2.0, 0.3) << text;
        EXPECT_TRUE(HasLine(probe, "width=" + width)) << text << "\n" << probe;
    }
}
