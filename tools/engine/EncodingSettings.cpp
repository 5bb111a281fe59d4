/*
 * Assembles the collected MEncoder settings into the container name and FFmpeg output options of
 * an EngineRequest. FillRequest settles the container first, builds separate option lists for the
 * fourcc tag, video, audio and muxer, then appends them to the request. Raw containers are settled
 * only after both encoders are known, because they depend on them. The separate lists let a copied
 * stream leave its encoding options out while the tag and muxer options still apply.
 */
#include "EncodingSettings.h"

#include <map>

#include "ArgumentValues.h"
#include "EncoderTables.h"

// The request's output path must be set beforehand, since its extension may decide the container.
// The container can end up empty, when neither the settings nor the extension name one.
void FillRequest(const EncodingSettings& s, EngineRequest* r) {
    r->copyVideo = s.ovc == "copy";
    r->copyAudio = s.oac == "copy";

    // The muxer first: the fourcc only means something in AVI.
    std::string container;
    if (!s.muxer) {
        // MEncoder writes AVI without -of; an output named for another container wants that one.
        container = MuxerForFile(r->output).value_or("avi");
    } else if (*s.muxer == "avi") {
        container = "avi";
    } else if (*s.muxer == "mpeg") {
        static const std::map<std::string, std::string, std::less<>> kMpeg = {
            {"mpeg1", "mpeg"}, {"mpeg2", "vob"}, {"xvcd", "vcd"}, {"vcd", "vcd"},
            {"xsvcd", "svcd"}, {"svcd", "svcd"}, {"dvd", "dvd"}};
        // The format must be one of the keys above, as at() throws for any other.
        container = kMpeg.at(s.mpegFormat);
    } else if (*s.muxer == "lavf") {
        container = s.lavfFormat ? *s.lavfFormat : MuxerForFile(r->output).value_or("");
    } else if (*s.muxer != "rawvideo" && *s.muxer != "rawaudio") {
        // Not a muxer of MEncoder's ("-of xxxx"): the output's extension decides.
        container = MuxerForFile(r->output).value_or("");
    }

    OptionList video;
    std::string videoEncoder;
    if (s.ovc == "lavc") {
        videoEncoder = s.lavcVideoEncoder;
        video.Set("-c:v", videoEncoder);
        // A fixed quantiser takes the place of a bitrate, so -b:v is set only when no -q:v was
        // given.
        if (!s.lavcVideo.Find("-q:v")) {
            video.Set("-b:v", s.lavcVideoBitrate.value_or("800k"));  // MEncoder's default
        }
        video.Merge(s.lavcVideo);
    } else if (s.ovc == "x264") {
        videoEncoder = "libx264";
        video.Set("-c:v", videoEncoder);
        video.Merge(s.x264Video);
    } else if (s.ovc == "xvid") {
        // Debian's FFmpeg has libxvid; the native mpeg4 encoder would be the other choice.
        videoEncoder = "libxvid";
        video.Set("-c:v", videoEncoder);
        video.Merge(s.xvidVideo);
    }
    // Tests the encoder rather than -ovc, because lavc can select libx264 as well. Pairs such as
    // ref 3 and bframes 2 become "ref=3:bframes=2".
    if (!s.x264Params.empty() && videoEncoder == "libx264") {
        std::vector<std::string> pairs;
        for (const auto& [k, v] : s.x264Params) {
            pairs.push_back(k + "=" + v);
        }
        video.Set("-x264-params", Join(pairs, ":"));
    }
    // The encoder's own aspect wins; the one from -mpegopts is used only when that is absent and
    // the muxer is mpeg.
    const std::optional<std::string> aspect = s.ovc == "lavc"   ? s.lavcAspect
                                              : s.ovc == "xvid" ? s.xvidAspect
                                                                : std::nullopt;
    const bool mpegMuxer = s.muxer && *s.muxer == "mpeg";
    if (aspect || (mpegMuxer && s.mpegAspect)) {
        video.Set("-aspect", aspect ? *aspect : *s.mpegAspect);
    }
    const std::string fourcc = !s.fourcc.empty() ? s.fourcc : s.ovc == "xvid" ? "XVID" : "";
    OptionList tag;  // also retags a copied stream, as MEncoder does
    // For rawvideo and rawaudio the container is still empty at this point, so no tag is set for
    // them.
    if (!fourcc.empty() && container == "avi") {
        tag.Set("-vtag", fourcc);
    }
    if (s.harddup) {
        video.Set("-fps_mode", "cfr");
    }

    OptionList audio;
    std::string audioEncoder;
    if (s.oac == "mp3lame") {
        audioEncoder = "libmp3lame";
        audio.Set("-c:a", audioEncoder);
        // VBR is steered by quality alone, while CBR and ABR both take the bitrate and differ only
        // in the -abr switch.
        if (s.lameMethod == EncodingSettings::Lame::Vbr) {
            audio.Set("-q:a", s.lameQuality);
        } else {
            if (s.lameMethod == EncodingSettings::Lame::Abr) {
                audio.Set("-abr", "1");
            }
            audio.Set("-b:a", Kbit(s.lameKbit));
        }
        if (s.lameAq) {
            audio.Set("-compression_level", *s.lameAq);
        }
        if (s.lameLowpass) {
            audio.Set("-cutoff", std::to_string(*s.lameLowpass));
        }
        // The default of -1 matches no case and leaves the choice to the encoder. Mode 3, mono, is
        // handled below with the channel count.
        if (s.lameMode == 0 || s.lameMode == 2) {
            audio.Set("-joint_stereo", "0");  // stereo; FFmpeg offers no dual channel
        } else if (s.lameMode == 1) {
            audio.Set("-joint_stereo", "1");
        }
    } else if (s.oac == "lavc") {
        audioEncoder = s.lavcAudioEncoder;
        audio.Set("-c:a", audioEncoder);
        if (!audioEncoder.starts_with("pcm_") && audioEncoder != "flac") {  // no bitrate
            audio.Set("-b:a", Kbit(s.lavcAudioKbit));
        }
    } else if (s.oac == "faac") {
        audioEncoder = "aac";
        audio.Set("-c:a", audioEncoder);
        if (s.faacKbit) {
            audio.Set("-b:a", Kbit(*s.faacKbit));
        }
        if (s.faacProfile) {
            audio.Set("-profile:a", *s.faacProfile);
        }
    } else if (s.oac == "pcm") {
        audioEncoder = "pcm_s16le";
        audio.Set("-c:a", audioEncoder);
    } else if (s.oac == "twolame" || s.oac == "toolame") {
        audioEncoder = "mp2";
        audio.Set("-c:a", audioEncoder);
    }
    // Unlike the video tag, this one sits in the audio list and is dropped when the sound is
    // copied.
    if (s.audioTag && container == "avi") {
        audio.Set("-tag:a", *s.audioTag);
    }
    if (s.sampleRate) {
        audio.Set("-ar", std::to_string(*s.sampleRate));
    }
    // Mono mode goes before a requested channel count, so only one -ac is set.
    if (s.lameMode == 3 && s.oac == "mp3lame") {
        audio.Set("-ac", "1");  // lame's mono mode downmixes
    } else if (s.channels) {
        audio.Set("-ac", std::to_string(*s.channels));
    }

    if (s.muxer && *s.muxer == "rawvideo") {
        static const std::map<std::string, std::string, std::less<>> kRaw = {
            {"libx264", "h264"},
            {"mpeg4", "m4v"},
            {"libxvid", "m4v"},
            {"mpeg1video", "mpeg1video"},
            {"mpeg2video", "mpeg2video"},
            {"h263", "h263"},
            {"h263p", "h263"},
            {"mjpeg", "mjpeg"}};
        // An encoder without a raw muxer of its own, or a copied stream, for which the encoder
        // name is empty, falls to "rawvideo".
        const auto it = kRaw.find(videoEncoder);
        container = it != kRaw.end() ? it->second : "rawvideo";
    } else if (s.muxer && *s.muxer == "rawaudio") {
        static const std::map<std::string, std::string, std::less<>> kRaw = {
            {"libmp3lame", "mp3"}, {"mp2", "mp2"},         {"ac3", "ac3"},
            {"aac", "adts"},       {"pcm_s16le", "s16le"}, {"flac", "flac"}};
        const auto it = kRaw.find(audioEncoder);
        // Sound without an entry here takes the muxer of the output's extension instead.
        container = it != kRaw.end() ? it->second : MuxerForFile(r->output).value_or("");
    }

    OptionList mux;
    if (container == "vcd" || container == "svcd") {
        // Video CD sectors carry 2324-byte packs; the authoring tool insists on them.
        mux.Set("-packetsize", "2324");
    }
    if (container == "vcd") {
        // The clock starts late enough for the first packs, as players of the disc expect.
        mux.Set("-muxpreload", "0.44");
    }
    // An explicit rate wins over the Video CD default. It is given in kilobits and FFmpeg wants
    // bits, so 4000 becomes "4000000".
    if (mpegMuxer && s.mpegMuxKbit) {
        mux.Set("-muxrate", std::to_string(*s.mpegMuxKbit * 1000));
    } else if (container == "vcd") {
        // A standard VCD's rates fit the fixed 75 sectors per second players expect.
        const std::string* rate = video.Find("-maxrate");
        const std::string* b = video.Find("-b:v");
        // The peak rate counts where there is one, else the average: "1150k" is read as 1150. A
        // rate without the "k", or no rate at all, as with a copied stream, yields no number, and
        // the mux rate is then left to FFmpeg.
        const std::string* vr = rate != nullptr ? rate : b;
        const std::optional<long> vk = vr != nullptr && vr->ends_with("k")
                                           ? ParseInt(vr->substr(0, vr->size() - 1))
                                           : std::nullopt;
        const std::string* ab = audio.Find("-b:a");
        const std::optional<long> ak = ab != nullptr && ab->ends_with("k")
                                           ? ParseInt(ab->substr(0, ab->size() - 1))
                                           : std::nullopt;
        if (vk && ak && *vk <= 1150 && *ak <= 224) {
            // 75 sectors of 2352 bytes, at 8 bits each, make 1411200 bits a second.
            mux.Set("-muxrate", "1411200");
        }
    }

    r->container = container;
    // Cleared so that filling the same request twice doesn't double the options.
    r->ffmpegOutputOptions.clear();
    tag.AppendTo(&r->ffmpegOutputOptions);
    // FFmpeg cannot filter or resize a stream it copies, so these fields are passed on only when
    // encoding. For a copy, the request keeps what it already held in them.
    if (!r->copyVideo) {
        video.AppendTo(&r->ffmpegOutputOptions);
        r->videoFilters = s.videoFilters;
        r->frameRate = s.frameRate;
        r->frameWidth = s.frameWidth;
        r->frameHeight = s.frameHeight;
        r->sizeSteps = s.sizeSteps;
    }
    if (!r->copyAudio) {
        audio.AppendTo(&r->ffmpegOutputOptions);
        r->audioFilters = s.audioFilters;
    }
    mux.AppendTo(&r->ffmpegOutputOptions);
}
