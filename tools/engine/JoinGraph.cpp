/*
 * Decides whether the pieces of a join can be copied as they are and, for a decoded join, works
 * out a common shape and writes the FFmpeg filter graph for it. JoinShapeFor picks size and rates
 * from the request or the first fitting piece, and JoinFilterGraph then brings each piece to that
 * shape. A piece's position in the vector is used as its FFmpeg input number, so the order must
 * match that of the inputs.
 */
#include "JoinGraph.h"

#include <algorithm>
#include <cmath>

#include "ArgumentValues.h"

namespace {

// The value after an option in the translated output options, if any.
std::optional<long> OptionValue(const std::vector<std::string>& options, const std::string& name) {
    // The first occurrence counts. The bound leaves out an option in last place, which has no
    // value to read.
    for (std::size_t i = 0; i + 1 < options.size(); ++i) {
        if (options[i] == name) {
            return ParseInt(options[i + 1]);
        }
    }
    return std::nullopt;
}

// Rounds to the nearest even number and to no less than 2, as common pixel formats with halved
// colour planes need even sizes: 853.3 gives 854.
int Even(double v) {
    return std::max(2, static_cast<int>(std::lround(v / 2)) * 2);
}

// An unknown aspect counts as square, so it compares equal to a stated 1:1.
double PixelAspect(const MediaFacts& f) {
    return f.sarNum > 0 && f.sarDen > 0 ? static_cast<double>(f.sarNum) / f.sarDen : 1.0;
}

double DisplayWidth(const MediaFacts& f) {
    return f.width * PixelAspect(f);
}

// Counts other than 1 and 6 become stereo, so a source with 4 channels is mixed to two.
std::string Layout(int channels) {
    return channels == 1 ? "mono" : channels == 6 ? "5.1" : "stereo";
}

// Returns a pointer into pieces, valid while that vector is unchanged, or null when no piece has
// the flag set.
const MediaFacts* FirstWith(const std::vector<MediaFacts>& pieces, bool MediaFacts::*has) {
    for (const MediaFacts& p : pieces) {
        if (p.*has) {
            return &p;
        }
    }
    return nullptr;
}

}  // namespace

bool PiecesCopyAsOne(const std::vector<MediaFacts>& pieces) {
    // Comparing with the first piece is enough, and a list of one or none passes. The tolerance on
    // the rate accepts 23.976 beside 23.98 but keeps 29.97 and 30 apart.
    for (std::size_t i = 1; i < pieces.size(); ++i) {
        const MediaFacts& a = pieces[0];
        const MediaFacts& b = pieces[i];
        const bool sameVideo = a.hasVideo == b.hasVideo && a.videoCodec == b.videoCodec &&
                               a.width == b.width && a.height == b.height &&
                               std::fabs(a.frameRate - b.frameRate) < 0.01 &&
                               a.videoTimeBase == b.videoTimeBase &&
                               std::fabs(PixelAspect(a) - PixelAspect(b)) < 0.001;
        const bool sameAudio = a.hasAudio == b.hasAudio && a.audioCodec == b.audioCodec &&
                               a.sampleRate == b.sampleRate && a.channels == b.channels;
        if (!sameVideo || !sameAudio) {
            return false;
        }
    }
    return true;
}

JoinShape JoinShapeFor(const std::vector<MediaFacts>& pieces, const EngineRequest& request) {
    JoinShape shape;
    const MediaFacts* video = FirstWith(pieces, &MediaFacts::hasVideo);
    const MediaFacts* audio = FirstWith(pieces, &MediaFacts::hasAudio);
    // The requested size counts only when both sides are given; a width alone is ignored.
    if (request.frameWidth > 0 && request.frameHeight > 0) {
        shape.width = request.frameWidth;
        shape.height = request.frameHeight;
    } else if (video != nullptr && video->width > 0 && video->height > 0) {
        // The width is stretched to square pixels: 720x576 at 64:45 becomes 1024x576.
        shape.width = Even(DisplayWidth(*video));
        shape.height = Even(video->height);
    } else {
        shape.width = 320;
        shape.height = 240;
    }
    shape.frameRate = request.frameRate;
    if (shape.frameRate.empty() && video != nullptr && video->frameRate > 0) {
        shape.frameRate = ParseFrameRate(FormatNumber(video->frameRate)).value_or("25");
    }
    if (shape.frameRate.empty()) {
        shape.frameRate = "25";
    }
    const std::optional<long> rate = OptionValue(request.ffmpegOutputOptions, "-ar");
    const std::optional<long> channels = OptionValue(request.ffmpegOutputOptions, "-ac");
    shape.sampleRate = rate && *rate > 0                ? static_cast<int>(*rate)
                       : audio && audio->sampleRate > 0 ? audio->sampleRate
                                                        : 48000;
    shape.channels = channels && *channels > 0      ? static_cast<int>(*channels)
                     : audio && audio->channels > 0 ? audio->channels
                                                    : 2;
    return shape;
}

std::string JoinFilterGraph(const std::vector<MediaFacts>& pieces, const JoinShape& shape,
                            int audioTrack) {
    std::vector<std::string> graph;
    std::string segments;
    const std::string size = std::to_string(shape.width) + ":" + std::to_string(shape.height);
    const std::string sound = "aresample=" + std::to_string(shape.sampleRate) +
                              ",aformat=sample_rates=" + std::to_string(shape.sampleRate) +
                              ":channel_layouts=" + Layout(shape.channels);
    for (std::size_t k = 0; k < pieces.size(); ++k) {
        const MediaFacts& p = pieces[k];
        const std::string i = std::to_string(k);
        // Both streams of the piece last what its picture lasts: sound is padded or cut to it.
        const double seconds = p.hasVideo && p.videoDuration > 0 ? p.videoDuration : p.duration;
        const std::string length = seconds > 0 ? FormatNumber(seconds) : "";
        std::string video;
        if (p.hasVideo && p.width > 0 && p.height > 0) {
            // The smaller ratio makes the whole picture fit. 640x480 in 1280x720 has ratios 2 and
            // 1.5, so it becomes 960x720 with bars of 160 on each side.
            const double scale = std::min(shape.width / DisplayWidth(p),
                                          static_cast<double>(shape.height) / p.height);
            // Even can round up past the shape when that is odd: 721 would give 722. The limit
            // matters because pad fails on a picture larger than its frame.
            const int w = std::min(shape.width, Even(DisplayWidth(p) * scale));
            const int h = std::min(shape.height, Even(p.height * scale));
            video = "[" + i + ":v:0]scale=" + std::to_string(w) + ":" + std::to_string(h) +
                    ",setsar=1,pad=" + size + ":(ow-iw)/2:(oh-ih)/2,fps=" + shape.frameRate;
            // tpad repeats the last frame without end and trim cuts it at the length, so a short
            // picture is held and a long one cut. Without a known length both are left out, as the
            // stream would never finish.
            if (!length.empty()) {
                video += ",tpad=stop=-1:stop_mode=clone,trim=duration=" + length;
            }
        } else {
            // A generated source has no end of its own, so it is trimmed in any case, to 0.04 s
            // when the length is unknown.
            video = "color=black:s=" + std::to_string(shape.width) + "x" +
                    std::to_string(shape.height) + ":r=" + shape.frameRate +
                    ",trim=duration=" + (length.empty() ? "0.04" : length);
        }
        graph.push_back(video + ",setpts=PTS-STARTPTS[v" + i + "]");
        std::string audio;
        if (p.hasAudio) {
            // A piece with fewer tracks than the chosen one gives its first track, as naming a
            // missing stream would make the whole graph fail.
            const int track = audioTrack < p.audioStreams ? audioTrack : 0;
            audio = "[" + i + ":a:" + std::to_string(track) + "]" + sound;
            if (!length.empty()) {
                audio += ",apad,atrim=duration=" + length;
            }
        } else {
            audio = "anullsrc=r=" + std::to_string(shape.sampleRate) +
                    ":cl=" + Layout(shape.channels) +
                    ",atrim=duration=" + (length.empty() ? "0.04" : length);
        }
        graph.push_back(audio + ",asetpts=PTS-STARTPTS[a" + i + "]");
        // concat takes its inputs piece by piece, picture before sound, so the labels must be
        // gathered in this order.
        segments += "[v" + i + "][a" + i + "]";
    }
    graph.push_back(segments + "concat=n=" + std::to_string(pieces.size()) + ":v=1:a=1[cv][ca]");
    return Join(graph, ";");
}
