/*
 * Turns MEncoder-style argument lists into an EngineRequest and, for the encoder side, on into an
 * FFmpeg command, and compares both with tables of expected results. Tests of names, errors, times
 * and containers stop at the parsed request. Tests of codecs, encoder options, frame rates and
 * filters hand the request to BuildFfmpegCommand and look up single options in the returned list
 * with ValueOf or IndexOf. A missing option then reads as "<absent>" and fails as a plain
 * mismatch. The tests read the command without running it, so the file names in the tables need
 * not exist.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "ArgumentsTestSupport.h"
#include "EngineArguments.h"
#include "FfmpegCommand.h"

// ---------------------------------------------------------------------------------------------
// Reading the arguments.

TEST(ParseEngineArguments, PositionalNamesStayWholeAndNeverBecomeOptions) {
    // A word with a leading dash counts as a file name in three places the table covers: first in
    // the list, right after -o, and among the names that follow the output. Between the input and
    // -o it is still an option, as the error table's in.avi -foo shows.
    struct Case {
        Args args;
        Args inputs;
        std::string output;
    };
    // Names must come back byte for byte, including blanks at either end and bytes that are not
    // valid UTF-8. A lone "-" or "--" is an ordinary name here, not a standard stream or an
    // end-of-options mark.
    const Case cases[] = {
        {{"-sfm", "blk", "in.avi", "-o", "out.avi"}, {"in.avi"}, "out.avi"},
        {{"/m/-ovc copy.avi", "-o", "-lavcopts.avi"}, {"/m/-ovc copy.avi"}, "-lavcopts.avi"},
        {{"-x.avi", "-o", "o.avi"}, {"-x.avi"}, "o.avi"},
        {{"-", "-o", "--"}, {"-"}, "--"},
        {{kHostile, "-o", kHostile + ".mpg"}, {kHostile}, kHostile + ".mpg"},
        {{"-o", "o.avi", "\xff\xfe.avi"}, {"\xff\xfe.avi"}, "o.avi"},
        // A join: names after the output follow the one before it, in order.
        {{"-ovc", "copy", "-oac", "copy", "a.avi", "-o", "j.avi", "b .avi", "-c.avi"},
         {"a.avi", "b .avi", "-c.avi"},
         "j.avi"},
        {{"-o", "j.avi", "a.avi", "b.avi"}, {"a.avi", "b.avi"}, "j.avi"},
    };
    for (const Case& c : cases) {
        // MustParse records a failed parse but still returns the request, so one bad row does not
        // keep the later rows from being checked.
        const EngineRequest r = MustParse(c.args);
        EXPECT_EQ(r.inputs, c.inputs) << Show(c.args);
        EXPECT_EQ(r.output, c.output) << Show(c.args);
    }
}

// The message is compared whole, so its wording is part of the contract between the parser and
// whatever shows it to the user.
TEST(ParseEngineArguments, ErrorsNameTheOptionOrValue) {
    struct Case {
        Args args;
        std::string error;
    };
    // Most rows leave out -o on purpose: a bad option has to be reported ahead of the missing
    // output. An option never serves as another's value, so -ovc followed by -oac lacks one.
    // Limits are probed close by, such as 101 for -subpos and five characters for -ffourcc. In the
    // last row two names stand before -o and are refused, while the same two names after the
    // output would form a join.
    const Case cases[] = {
        {{"in.avi", "-foo", "-o", "o.avi"}, "unknown option -foo"},
        {{"in.avi", "-o"}, "-o needs a value"},
        {{"in.avi", "-ovc", "-oac", "copy"}, "-ovc needs a value"},
        {{"in.avi", "-ss", "ten"}, "bad value for -ss: ten"},
        {{"in.avi", "-endpos", "1:2:3:4"}, "bad value for -endpos: 1:2:3:4"},
        {{"in.avi", "-aid", "x1"}, "bad value for -aid: x1"},
        {{"in.avi", "-sid", "-1"}, "bad value for -sid: -1"},
        {{"in.avi", "-subpos", "101"}, "bad value for -subpos: 101"},
        {{"in.avi", "-subwidth", "5"}, "bad value for -subwidth: 5"},
        {{"in.avi", "-subfont-text-scale", "big"}, "bad value for -subfont-text-scale: big"},
        {{"in.avi", "-srate", "44k"}, "bad value for -srate: 44k"},
        {{"in.avi", "-channels", "two"}, "bad value for -channels: two"},
        {{"in.avi", "-ofps", "fast"}, "bad value for -ofps: fast"},
        {{"in.avi", "-ffourcc", "DIVX5"}, "bad value for -ffourcc: DIVX5"},
        {{"in.avi", "-ovc", "frameno"}, "unknown -ovc encoder: frameno"},
        {{"in.avi", "-oac", "vorbis"}, "unknown -oac encoder: vorbis"},
        {{"in.avi", "-lavcopts", "vcodec=mpeg4:bar=1"}, "unknown -lavcopts sub-option: bar"},
        {{"in.avi", "-lavcopts", "vbitrate=fast"}, "bad value for -lavcopts vbitrate: fast"},
        {{"in.avi", "-lavcopts", "keyint=1.5"}, "bad value for -lavcopts keyint: 1.5"},
        {{"in.avi", "-lavcopts", "vcodec=nonesuch"}, "unknown -lavcopts vcodec: nonesuch"},
        {{"in.avi", "-lavcopts", "acodec=cookie"}, "unknown -lavcopts acodec: cookie"},
        {{"in.avi", "-lavcopts", "aspect=wide"}, "bad value for -lavcopts aspect: wide"},
        {{"in.avi", "-lavcopts", "vrc_maxrate"}, "-lavcopts vrc_maxrate needs a value"},
        {{"in.avi", "-x264encopts", "crf=high"}, "bad value for -x264encopts crf: high"},
        {{"in.avi", "-x264encopts", "bitrate=900:zap"}, "unknown -x264encopts sub-option: zap"},
        {{"in.avi", "-xvidencopts", "bitrate=x"}, "bad value for -xvidencopts bitrate: x"},
        {{"in.avi", "-xvidencopts", "zap=1"}, "unknown -xvidencopts sub-option: zap"},
        {{"in.avi", "-lameopts", "cbr:br=x"}, "bad value for -lameopts br: x"},
        {{"in.avi", "-lameopts", "mode=4"}, "bad value for -lameopts mode: 4"},
        {{"in.avi", "-lameopts", "loud"}, "unknown -lameopts sub-option: loud"},
        {{"in.avi", "-faacopts", "br=lots"}, "bad value for -faacopts br: lots"},
        {{"in.avi", "-mpegopts", "format=pes9"}, "unknown -mpegopts format: pes9"},
        {{"in.avi", "-mpegopts", "zap"}, "unknown -mpegopts sub-option: zap"},
        {{"in.avi", "-lavfopts", "format=zzz"}, "unknown -lavfopts format: zzz"},
        {{"in.avi", "-vf", "scale=640:480,blur"}, "unknown -vf filter: blur"},
        {{"in.avi", "-vf", "scale=a:b"}, "bad value for -vf scale: a:b"},
        {{"in.avi", "-vf", "expand=640:x"}, "bad value for -vf expand: 640:x"},
        {{"in.avi", "-af", "volume=loud"}, "bad value for -af volume: loud"},
        {{"in.avi", "-af", "echo"}, "unknown -af filter: echo"},
        {{"-o", "o.avi"}, "no input file"},
        {{"a.avi", "b.avi", "-o", "o.avi"}, "more than one input: b.avi"},
    };
    for (const Case& c : cases) {
        EngineRequest r;
        std::string error;
        // The return value and the text are checked separately, because a parser could fill in the
        // error and still report success.
        EXPECT_FALSE(ParseEngineArguments(c.args, &r, &error)) << Show(c.args);
        EXPECT_EQ(error, c.error) << Show(c.args);
    }
}

TEST(ParseEngineArguments, TimesTracksAndSubtitles) {
    const EngineRequest r = MustParse(
        {"in.mkv",   "-ss",     "01:02:03.5", "-endpos",   "90",     "-aid",
         "2",        "-sub",    "/s/a b.srt", "-subcp",    "CP1251", "-font",
         "/f/x.ttf", "-subpos", "90",         "-subwidth", "80",     "-subfont-text-scale",
         "3.5",      "-o",      "o.avi"});
    // 1 * 3600 + 2 * 60 + 3.5 = 3723.5, which a double holds exactly, so plain equality is enough.
    EXPECT_EQ(r.start, 3723.5);
    EXPECT_EQ(r.length, 90);  // a length, not an end point
    EXPECT_EQ(r.audioTrack, 2);
    // The test must end here if no subtitle was made, since the lines below dereference it.
    ASSERT_TRUE(r.subtitle);
    EXPECT_EQ(r.subtitle->file, "/s/a b.srt");
    EXPECT_EQ(r.subtitle->codePage, "CP1251");
    EXPECT_EQ(r.subtitle->font, "/f/x.ttf");
    EXPECT_EQ(r.subtitle->position, 90);
    EXPECT_EQ(r.subtitle->width, 80);
    EXPECT_EQ(r.subtitle->textScale, 3.5);

    // With -sid the subtitle exists but its file stays empty. The empty name is what tells an
    // embedded track from a file given by -sub, and the styling fields have a place in both cases.
    const EngineRequest embedded = MustParse({"in.mkv", "-sid", "1", "-o", "o.avi"});
    EXPECT_EQ(embedded.subtitleTrack, 1);
    ASSERT_TRUE(embedded.subtitle);
    EXPECT_EQ(embedded.subtitle->file, "");

    // A styling option alone asks for no subtitle. If it created one, a leftover -subcp would look
    // like a request to burn something in.
    EXPECT_FALSE(MustParse({"in.mkv", "-subcp", "CP1251", "-o", "o.avi"}).subtitle);
}

TEST(ParseEngineArguments, ContainerFromMuxerOptionsOrExtension) {
    struct Case {
        std::string args;
        std::string container;
    };
    // The rows pin an order of precedence. A known -of wins over the extension, so -of avi with
    // o.mkv gives avi. With -of mpeg, the -mpegopts format picks the variant, whichever of the two
    // options comes first. With -of lavf, the -lavfopts format decides, or the extension if there
    // is none. Raw output takes its format from the encoder. The unknown word xxxx falls back to
    // the extension but not to avi, so o.xyz then leaves the container empty.
    const Case cases[] = {
        {"-o o.avi", "avi"},
        {"-o o.mp4", "mp4"},  // without -of the output's name decides when it names one
        {"-o o.xyz", "avi"},  // else MEncoder's own default
        {"-of xxxx -o o.mkv", "matroska"},
        {"-of xxxx -o o.ogg", "ogg"},
        {"-of xxxx -o o.mp3", "mp3"},
        {"-of xxxx -o o.xyz", ""},
        {"-of avi -o o.mkv", "avi"},
        {"-of mpeg -o o.mpg", "vob"},  // MEncoder's default format is MPEG-2
        {"-of mpeg -mpegopts format=mpeg1 -o o.mpg", "mpeg"},
        {"-mpegopts format=xvcd -of mpeg -o o.mpg", "vcd"},
        {"-of mpeg -mpegopts format=xsvcd -o o.mpg", "svcd"},
        {"-of mpeg -mpegopts format=dvd:tsaf -o o.vob", "dvd"},
        {"-of lavf -lavfopts format=wmv -o o.wmv", "asf"},
        {"-of lavf -lavfopts format=3gp -o o.3gp", "3gp"},
        {"-of lavf -lavfopts format=rm -o o.rm", "rm"},
        {"-of lavf -o o.flv", "flv"},
        {"-of rawvideo -ovc x264 -o o.264", "h264"},
        {"-of rawvideo -ovc lavc -o o.m4v", "m4v"},
        {"-of rawaudio -oac mp3lame -o o.mp3", "mp3"},
    };
    for (const Case& c : cases) {
        Args args = Words(c.args);
        // The rows hold only options and the output, and without an input the parser would stop at
        // "no input file".
        args.insert(args.begin(), "in.avi");
        EXPECT_EQ(MustParse(args).container, c.container) << c.args;
    }
}

TEST(ParseEngineArguments, CodecNamesMapToEncoders) {
    struct Case {
        std::string lavcopts;
        std::string video;
        std::string audio;
    };
    // Names match regardless of case, and several spellings can share one encoder: H264 and x264
    // both give libx264. Codecs without a direct counterpart get a substitute, such as ac3 for
    // real.
    const Case cases[] = {
        {"vcodec=MPEG4:acodec=MP2", "mpeg4", "mp2"},
        {"vcodec=msmpeg4v2:acodec=mp3", "msmpeg4v2", "libmp3lame"},
        {"vcodec=msmpeg4:acodec=ac3", "msmpeg4", "ac3"},
        {"vcodec=WMV1:acodec=wmav1", "wmv1", "wmav1"},
        {"vcodec=wmv8:acodec=wmav2", "wmv2", "wmav2"},
        {"vcodec=mpeg1video:acodec=AAC", "mpeg1video", "aac"},
        {"vcodec=MPEG2VIDEO:acodec=pcm", "mpeg2video", "pcm_s16le"},
        {"vcodec=h263:acodec=pcm_s16le", "h263", "pcm_s16le"},
        {"vcodec=h263p:acodec=vorbis", "h263p", "libvorbis"},
        {"vcodec=flv:acodec=mp3", "flv", "libmp3lame"},
        {"vcodec=H264:acodec=aac", "libx264", "aac"},
        {"vcodec=x264:acodec=aac", "libx264", "aac"},
        {"vcodec=XVID:acodec=mp3", "libxvid", "libmp3lame"},
        {"vcodec=mjpeg:acodec=pcm", "mjpeg", "pcm_s16le"},
        {"vcodec=rv10:acodec=real", "rv10", "ac3"},
        {"vcodec=rv20:acodec=real", "rv20", "ac3"},
        {"acodec=mp2", "mpeg4", "mp2"},  // MEncoder's default video codec
    };
    for (const Case& c : cases) {
        // Both -ovc lavc and -oac lavc are needed, because they are what makes the vcodec and
        // acodec sub-options count.
        const Args cmd = BuildFfmpegCommand(MustParse({"in.avi", "-ovc", "lavc", "-oac", "lavc",
                                                       "-lavcopts", c.lavcopts, "-o", "o.avi"}),
                                            {}, "/t/o.avi");
        EXPECT_EQ(ValueOf(cmd, "-c:v"), c.video) << c.lavcopts;
        EXPECT_EQ(ValueOf(cmd, "-c:a"), c.audio) << c.lavcopts;
    }
}

TEST(ParseEngineArguments, EncoderOptionTables) {
    // Each present pair is checked against the first occurrence of the option, and an absent
    // option may not occur as a word of its own anywhere in the command.
    struct Case {
        std::string args;
        std::vector<std::pair<std::string, std::string>> present;
        std::vector<std::string> absent;
    };
    // Rate and quality exclude each other: vqscale=3 gives -q:v 3 and drops -b:v, which would
    // otherwise default to 800k. The x264 settings without an FFmpeg option of their own are
    // joined in the order given, so level_idc=30:subq=6 becomes level=30:subme=6. For LAME, mode=3
    // means one channel and beats -channels 2. Copied streams get neither a bit rate nor a sample
    // rate, as nothing is encoded.
    const Case cases[] = {
        {"-ovc lavc -lavcopts vbitrate=1800", {{"-b:v", "1800k"}}, {"-q:v"}},
        {"-ovc lavc -lavcopts vbitrate=1800000", {{"-b:v", "1800000"}}, {}},  // bit/s above 16000
        {"-ovc lavc", {{"-b:v", "800k"}}, {}},
        {"-ovc lavc -lavcopts vqscale=3", {{"-q:v", "3"}}, {"-b:v"}},
        {"-ovc lavc -lavcopts vcodec=mpeg4:mbd=2:trell:v4mv:vmax_b_frames=2:threads=4",
         {{"-mbd", "2"}, {"-trellis", "1"}, {"-flags", "+mv4"}, {"-bf", "2"}, {"-threads", "4"}},
         {}},
        {"-ovc lavc -lavcopts autoaspect:aspect=16/9", {{"-aspect", "16:9"}}, {}},
        {"-ovc lavc -lavcopts aspect=1.85", {{"-aspect", "1.85"}}, {}},
        {"-ovc x264 -x264encopts bitrate=900:threads=auto",
         {{"-b:v", "900k"}, {"-threads", "0"}},
         {"-x264-params"}},
        {"-ovc x264 -x264encopts crf=20:profile=main:preset=slow:bframes=3",
         {{"-crf", "20"}, {"-profile:v", "main"}, {"-preset", "slow"}, {"-bf", "3"}},
         {"-b:v"}},
        {"-ovc x264 -x264encopts qp=22:level_idc=30:subq=6:frameref=3:nocabac",
         {{"-qp", "22"}, {"-x264-params", "level=30:subme=6:ref=3:cabac=0"}},
         {}},
        {"-ovc xvid -xvidencopts bitrate=1200",
         {{"-c:v", "libxvid"}, {"-b:v", "1200k"}, {"-vtag", "XVID"}},
         {}},
        {"-ovc xvid -xvidencopts fixed_quant=4 -ffourcc DIVX",
         {{"-q:v", "4"}, {"-vtag", "DIVX"}},
         {}},
        {"-ovc lavc -ffourcc DX50 -of lavf -lavfopts format=mp4", {}, {"-vtag"}},  // AVI only
        {"-ovc copy -ffourcc XVID", {{"-c:v", "copy"}, {"-vtag", "XVID"}}, {"-b:v"}},
        {"-oac mp3lame -lameopts cbr:br=128", {{"-b:a", "128k"}}, {"-abr", "-q:a"}},
        {"-oac mp3lame -lameopts abr:br=192:mode=0",
         {{"-abr", "1"}, {"-b:a", "192k"}, {"-joint_stereo", "0"}},
         {}},
        {"-oac mp3lame -lameopts vbr=2:q=3", {{"-q:a", "3"}}, {"-b:a"}},
        {"-oac mp3lame -lameopts cbr:br=64:mode=3 -channels 2", {{"-ac", "1"}}, {}},
        {"-oac mp3lame -lameopts preset=insane", {{"-b:a", "320k"}}, {}},
        {"-oac lavc", {{"-c:a", "mp2"}, {"-b:a", "224k"}}, {}},  // MEncoder's defaults
        {"-oac faac -faacopts br=96:object=2",
         {{"-c:a", "aac"}, {"-b:a", "96k"}, {"-profile:a", "aac_low"}},
         {}},
        {"-oac pcm -srate 22050 -channels 1",
         {{"-c:a", "pcm_s16le"}, {"-ar", "22050"}, {"-ac", "1"}},
         {}},
        {"-ovc copy -oac copy -lavcopts vbitrate=900 -srate 44100", {}, {"-b:v", "-ar"}},
    };
    for (const Case& c : cases) {
        Args args = Words(c.args);
        args.insert(args.begin(), "in.avi");
        // The output is named o.avi even in the row that asks for mp4, so that row also shows the
        // tag following the chosen container and not the extension.
        args.insert(args.end(), {"-o", "o.avi"});
        const Args cmd = BuildFfmpegCommand(MustParse(args), {}, "/t/o.avi");
        for (const auto& [option, value] : c.present) {
            EXPECT_EQ(ValueOf(cmd, option), value) << c.args << "\n" << Show(cmd);
        }
        for (const std::string& option : c.absent) {
            EXPECT_EQ(IndexOf(cmd, option), -1) << option << " in " << Show(cmd);
        }
    }
}

TEST(ParseEngineArguments, FrameRates) {
    // Rounded NTSC rates become exact fractions: 30000/1001 is 29.97003, so 29.970 is close enough
    // to count as it. The neighbouring 24 must stay 24, though it lies only 0.024 from 24000/1001.
    // Other rates keep their value and lose trailing zeros.
    const std::pair<std::string, std::string> cases[] = {
        {"25.000000", "25"},
        {"30000/1001", "30000/1001"},
        {"23.976025", "24000/1001"},
        {"29.970", "30000/1001"},
        {"59.94", "60000/1001"},
        {"12.5", "12.5"},
        {"24", "24"},
    };
    for (const auto& [given, expected] : cases) {
        const Args cmd = BuildFfmpegCommand(
            MustParse({"in.avi", "-ovc", "lavc", "-ofps", given, "-o", "o.avi"}), {}, "/t/o.avi");
        EXPECT_EQ(ValueOf(cmd, "-r"), expected) << given;
    }
}

TEST(ParseEngineArguments, FilterChains) {
    // With -2 or -3 a side follows the display aspect and is rounded down to an even number: width
    // 640 at 1.85 gives 345.9, then trunc(172.97) * 2 = 344. Expanding that to 640:480 puts the
    // picture (480 - 344) / 2 = 68 lines down. The commas inside max() need their backslash, since
    // a bare comma starts the next filter. In expand, 0 keeps a side and -50 adds 50 to it.
    // harddup yields no filter.
    const std::pair<std::string, std::string> video[] = {
        {"scale=640:480", "scale=640:480"},
        {"scale=640:-1", "scale=640:ih"},  // MEncoder's -1 keeps the original
        {"scale=640:-2", "scale=640:trunc(ow/dar/2)*2"},
        {"scale=-3:480", "scale=trunc(oh*dar/2)*2:480"},
        {"scale=640:-3,expand=640:480,harddup",
         "scale=640:trunc(ow/dar/2)*2,pad=max(iw\\,640):max(ih\\,480):(ow-iw)/2:(oh-ih)/2"},
        {"expand=0:-50:0:0", "pad=iw:ih+50:0:0"},
        {"crop=320:240", "crop=320:240:(iw-ow)/2:(ih-oh)/2"},
        {"crop=320:240:8:16", "crop=320:240:8:16"},
        {"dsize=16/9", "setdar=16:9"},
        {"yadif,mirror,flip", "yadif,hflip,vflip"},
    };
    for (const auto& [given, expected] : video) {
        // A video encoder is named because FFmpeg cannot filter a stream it only copies.
        const Args cmd = BuildFfmpegCommand(
            MustParse({"in.avi", "-ovc", "lavc", "-vf", given, "-o", "o.avi"}), {}, "/t/o.avi");
        EXPECT_EQ(ValueOf(cmd, "-vf"), expected) << given;
    }
    // A gain of 0 dB changes nothing, so the filter is dropped and, with the chain empty, -af as
    // well. The second volume parameter is not carried over.
    const std::pair<std::string, std::string> audio[] = {
        {"volume=0", "<absent>"},
        {"volume=-4", "volume=-4dB"},
        {"volume=3.5:1", "volume=3.5dB"},
        {"resample=44100", "aresample=44100"},
        {"volume=6,resample=48000", "volume=6dB,aresample=48000"},
    };
    for (const auto& [given, expected] : audio) {
        const Args cmd = BuildFfmpegCommand(
            MustParse({"in.avi", "-oac", "lavc", "-af", given, "-o", "o.avi"}), {}, "/t/o.avi");
        EXPECT_EQ(ValueOf(cmd, "-af"), expected) << given;
    }
}
