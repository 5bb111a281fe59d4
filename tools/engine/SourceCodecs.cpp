/*
 * Builds FFmpeg output options that re-encode a stream in the codec its source already has. Each
 * encoder-choosing function looks up the source's codec name in a fixed table of encoders, then
 * adds rate or quality options from the facts known about the source. EncodeLikeSource applies the
 * two to a request: it clears the copy flag of the side asked for and appends that side's options.
 */
#include "SourceCodecs.h"

#include <map>

namespace {

// Returns a pointer into the map instead of a copy, with null for a missing key. Both callers pass
// a function-local static map, so the pointer stays valid until the program ends.
const std::string* Find(const std::map<std::string, std::string, std::less<>>& map,
                        const std::string& key) {
    const auto it = map.find(key);
    return it == map.end() ? nullptr : &it->second;
}

}  // namespace

std::vector<std::string> VideoEncodingLike(const MediaFacts& source) {
    static const std::map<std::string, std::string, std::less<>> kEncoders = {
        {"h264", "libx264"},
        {"hevc", "libx265"},
        {"mpeg4", "mpeg4"},
        {"msmpeg4v2", "msmpeg4v2"},
        {"msmpeg4v3", "msmpeg4"},
        {"wmv1", "wmv1"},
        {"wmv2", "wmv2"},
        {"mpeg1video", "mpeg1video"},
        {"mpeg2video", "mpeg2video"},
        {"h263", "h263"},
        {"h263p", "h263p"},
        {"flv1", "flv"},
        {"mjpeg", "mjpeg"},
        {"rv10", "rv10"},
        {"rv20", "rv20"},
        {"theora", "libtheora"},
        {"vp8", "libvpx"},
        {"vp9", "libvpx-vp9"},
        {"dvvideo", "dvvideo"},
        {"huffyuv", "huffyuv"},
        {"ffv1", "ffv1"},
    };
    // The key is the name of the codec found in the source and the result the name of the encoder,
    // which often differ: "h264" gives "libx264", "msmpeg4v3" gives "msmpeg4".
    const std::string* encoder = Find(kEncoders, source.videoCodec);
    if (encoder == nullptr) {
        return {};
    }
    std::vector<std::string> options = {"-c:v", *encoder};
    if (*encoder == "libx264" || *encoder == "libx265") {
        // A quality, not a bitrate: the piece re-encoded should look like the piece copied.
        options.insert(options.end(), {"-crf", "18", "-preset", "veryfast", "-pix_fmt", "yuv420p"});
    } else if (*encoder == "dvvideo" || *encoder == "huffyuv" || *encoder == "ffv1") {
        // Their own rules fix the rate.
    } else if (source.videoBitrate > 0) {
        // The bitrate is in thousands of bits, hence the suffix. A source at 1500 gives -b:v,
        // -maxrate and -bufsize all as "1500k", a buffer that holds one second at the peak rate.
        const std::string k = std::to_string(source.videoBitrate) + "k";
        options.insert(options.end(), {"-b:v", k, "-maxrate", k, "-bufsize", k});
        if (*encoder == "mpeg1video" || *encoder == "mpeg2video") {
            options.insert(options.end(), {"-minrate", "0"});
        }
    } else {
        options.insert(options.end(), {"-q:v", "3"});
    }
    return options;
}

std::vector<std::string> AudioEncodingLike(const MediaFacts& source) {
    static const std::map<std::string, std::string, std::less<>> kEncoders = {
        {"aac", "aac"},
        {"mp3", "libmp3lame"},
        {"mp2", "mp2"},
        {"ac3", "ac3"},
        {"eac3", "eac3"},
        {"wmav1", "wmav1"},
        {"wmav2", "wmav2"},
        {"vorbis", "libvorbis"},
        {"opus", "libopus"},
        {"flac", "flac"},
        {"pcm_s16le", "pcm_s16le"},
        {"pcm_u8", "pcm_u8"},
        {"pcm_s16be", "pcm_s16be"},
        {"adpcm_ima_wav", "adpcm_ima_wav"},
    };
    const std::string* encoder = Find(kEncoders, source.audioCodec);
    if (encoder == nullptr) {
        return {};
    }
    std::vector<std::string> options = {"-c:a", *encoder};
    // Despite its name, this also covers ADPCM, which is lossy. The group is the codecs that get
    // no -b:a, because their rate follows from the sample format or the content.
    const bool lossless =
        encoder->starts_with("pcm_") || *encoder == "flac" || encoder->starts_with("adpcm_");
    if (!lossless) {
        // 192 stands in where the source states no bitrate. An AAC source at 128, 44100 Hz and two
        // channels ends up as "-c:a aac -b:a 128k -ar 44100 -ac 2".
        const int kbit = source.audioBitrate > 0 ? source.audioBitrate : 192;
        options.insert(options.end(), {"-b:a", std::to_string(kbit) + "k"});
    }
    if (source.sampleRate > 0) {
        options.insert(options.end(), {"-ar", std::to_string(source.sampleRate)});
    }
    if (source.channels > 0) {
        options.insert(options.end(), {"-ac", std::to_string(source.channels)});
    }
    return options;
}

void EncodeLikeSource(const MediaFacts& source, bool video, bool audio, EngineRequest* request) {
    // Only a side still set to copy is changed. Clearing the flag also makes a second call for the
    // same side do nothing, so its options are not appended twice.
    if (video && request->copyVideo) {
        request->copyVideo = false;
        // For a codec without a table entry this is empty: nothing is appended, yet the side is no
        // longer copied.
        const std::vector<std::string> v = VideoEncodingLike(source);
        request->ffmpegOutputOptions.insert(request->ffmpegOutputOptions.end(), v.begin(), v.end());
    }
    if (audio && request->copyAudio) {
        request->copyAudio = false;
        const std::vector<std::string> a = AudioEncodingLike(source);
        request->ffmpegOutputOptions.insert(request->ffmpegOutputOptions.end(), a.begin(), a.end());
    }
}
