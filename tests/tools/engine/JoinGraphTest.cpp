/*
 * Checks how pieces of video are joined: whether they can be copied as one, which frame and sound
 * they share otherwise, and the filter graph that brings them to it. The join tests start from the
 * facts Piece returns and change only the fields under test. JoinShapeFor settles a shape from
 * pieces and request, while JoinFilterGraph is given a shape written out by hand, so the two can
 * fail separately. The last test feeds probe text to ParseCopyStart and needs none of these facts.
 */
#include "JoinGraph.h"

#include <gtest/gtest.h>

#include "KeyframeProbe.h"

namespace {

MediaFacts Piece() {
    MediaFacts f;
    f.hasVideo = f.hasAudio = true;
    f.videoCodec = "mpeg4";
    f.audioCodec = "mp3";
    f.width = 320;
    f.height = 240;
    f.frameRate = 25;
    f.videoTimeBase = "1/25";
    f.sampleRate = 44100;
    f.channels = 2;
    f.audioStreams = 1;
    f.duration = f.videoDuration = 2;
    return f;
}

}  // namespace

TEST(JoinGraph, OnlyPiecesThatTrulyMatchAreCopied) {
    const struct {
        const char* what;
        void (*change)(MediaFacts*);
        bool copied;
    } cases[] = {
        {"the same", [](MediaFacts*) {}, true},
        {"another length", [](MediaFacts* f) { f->duration = 7; }, true},
        {"another frame rate", [](MediaFacts* f) { f->frameRate = 15; }, false},
        {"another time base", [](MediaFacts* f) { f->videoTimeBase = "1/90000"; }, false},
        {"another size", [](MediaFacts* f) { f->width = 640; }, false},
        {"other pixels",
         [](MediaFacts* f) {
             f->sarNum = 64;
             f->sarDen = 45;
         },
         false},
        {"another video codec", [](MediaFacts* f) { f->videoCodec = "h264"; }, false},
        {"another sample rate", [](MediaFacts* f) { f->sampleRate = 48000; }, false},
        {"mono", [](MediaFacts* f) { f->channels = 1; }, false},
        {"no sound", [](MediaFacts* f) { f->hasAudio = false; }, false},
    };
    for (const auto& c : cases) {
        // The changed piece goes in the middle, so a comparison of only the first and last would
        // miss it.
        MediaFacts other = Piece();
        c.change(&other);
        EXPECT_EQ(PiecesCopyAsOne({Piece(), other, Piece()}), c.copied) << c.what;
    }
}

TEST(JoinGraph, TheShapeIsTheRequestsElseTheFirstPiecesAsShown) {
    MediaFacts anamorphic = Piece();
    anamorphic.width = 720;
    anamorphic.height = 576;
    anamorphic.sarNum = 64;
    anamorphic.sarDen = 45;
    anamorphic.frameRate = 29.97003;
    MediaFacts mute = Piece();
    mute.hasAudio = false;
    EngineRequest plain;
    JoinShape s = JoinShapeFor({mute, anamorphic}, plain);
    EXPECT_EQ(s.width, 320);
    EXPECT_EQ(s.frameRate, "25");
    EXPECT_EQ(s.sampleRate, 44100);  // the first piece that has sound
    s = JoinShapeFor({anamorphic, mute}, plain);
    // 720 x 64 / 45 = 1024: the width as shown with square pixels, the height kept.
    EXPECT_EQ(s.width, 1024);
    EXPECT_EQ(s.height, 576);
    // The decimal 29.97003 comes back as the exact fraction, while 25 above stays a whole number.
    EXPECT_EQ(s.frameRate, "30000/1001");
    EXPECT_EQ(s.channels, 2);
    s = JoinShapeFor({mute, mute}, plain);
    // Neither piece has sound, so the rate falls back to 48000 although both still state 44100.
    EXPECT_EQ(s.sampleRate, 48000);
    EngineRequest asked;
    asked.frameWidth = 352;
    asked.frameHeight = 288;
    asked.frameRate = "25";
    asked.ffmpegOutputOptions = {"-c:a", "mp2", "-ar", "48000", "-ac", "1"};
    // Without the request the first piece would give 1024x576 at 30000/1001.
    s = JoinShapeFor({anamorphic, mute}, asked);
    EXPECT_EQ(s.width, 352);
    EXPECT_EQ(s.height, 288);
    EXPECT_EQ(s.frameRate, "25");
    EXPECT_EQ(s.sampleRate, 48000);
    EXPECT_EQ(s.channels, 1);
}

// A wide piece in a 4:3 shape is fitted with bars, never stretched; a piece without sound gets
// silence as long as its picture.
TEST(JoinGraph, PiecesAreFittedAndHeldToTheirLength) {
    MediaFacts wide = Piece();
    wide.width = 640;
    wide.height = 360;
    wide.hasAudio = false;
    wide.videoDuration = 1.5;
    JoinShape shape{320, 240, "25", 48000, 2};
    const std::string graph = JoinFilterGraph({Piece(), wide}, shape, 0);
    // 640x360 is halved to 320x180, which leaves bars of 30 lines above and below. tpad repeats
    // the last frame without end, so the trim after it is what holds the picture to 1.5 seconds.
    EXPECT_NE(graph.find("[1:v:0]scale=320:180,setsar=1,pad=320:240:(ow-iw)/2:(oh-ih)/2,fps=25,"
                         "tpad=stop=-1:stop_mode=clone,trim=duration=1.5"),
              std::string::npos)
        << graph;
    EXPECT_NE(graph.find("anullsrc=r=48000:cl=stereo,atrim=duration=1.5"), std::string::npos)
        << graph;
    EXPECT_NE(graph.find("[0:a:0]aresample=48000"), std::string::npos) << graph;
    EXPECT_NE(graph.find("concat=n=2:v=1:a=1[cv][ca]"), std::string::npos) << graph;
}

TEST(KeyframeProbe, TheCopyStartsAtTheFirstKeyFrameReadInTheFilesClock) {
    // The start is the key frame's time less the file's start time: 1.4 - 1.4 = 0. In the next
    // input the packet at 0.96 has no K flag, so the one at 2.0 counts.
    EXPECT_EQ(ParseCopyStart("packets.packet.0.pts_time=\"1.400000\"\n"
                             "packets.packet.0.flags=\"K__\"\n"
                             "packets.packet.1.pts_time=\"1.440000\"\n"
                             "packets.packet.1.flags=\"___\"\n"
                             "format.start_time=\"1.400000\"\n"),
              0.0);
    EXPECT_NEAR(*ParseCopyStart("packets.packet.0.pts_time=\"0.960000\"\n"
                                "packets.packet.0.flags=\"___\"\n"
                                "packets.packet.1.pts_time=\"2.000000\"\n"
                                "packets.packet.1.flags=\"K__\"\n"
                                "format.start_time=\"0.000000\"\n"),
                2.0, 1e-9);
    // No packet at all, or a key frame without a time, gives no start rather than zero.
    EXPECT_FALSE(ParseCopyStart("format.start_time=\"0.000000\"\n"));
    EXPECT_FALSE(ParseCopyStart("packets.packet.0.pts_time=N/A\npackets.packet.0.flags=K_\n"));
}
