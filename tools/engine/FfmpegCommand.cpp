/*
 * Builds the FFmpeg argument vector for a conversion or a join, together with the escaped names
 * and list text it depends on. There are three input roads: a single file or pipe, a list read by
 * the concat demuxer when both streams are copied, and a filter graph when a join has to
 * re-encode. The road decides where trimming, stream mapping and filters go, because FFmpeg
 * applies an option to the next file named after it. The order in which pieces are appended is
 * therefore part of the result.
 */
#include "FfmpegCommand.h"

#include <algorithm>
#include <cmath>
#include <filesystem>

#include "ArgumentValues.h"
#include "EncoderTables.h"
#include "FontFamily.h"
#include "JoinGraph.h"

// The value's own level must be escaped first, since the graph level then has to protect the
// backslashes it added. "it's" becomes it\'s after the first pass and it\\\'s after the second.
std::string EscapeFilterValue(std::string_view value) {
    // Both levels trim unescaped blanks at a token's ends, so those are escaped too.
    auto level = [](std::string_view in, std::string_view escaped) {
        std::string out;
        for (std::size_t i = 0; i < in.size(); ++i) {
            const char c = in[i];
            const bool edgeBlank =
                (i == 0 || i + 1 == in.size()) && (c == ' ' || c == '\t' || c == '\n' || c == '\r');
            if (escaped.find(c) != std::string_view::npos || edgeBlank) {
                out += '\\';
            }
            out += c;
        }
        return out;
    };
    return level(level(value, "\\':"), "\\'[],;");
}

std::string ConcatListText(const std::vector<std::string>& inputs) {
    std::string text = "ffconcat version 1.0\n";
    for (const std::string& input : inputs) {
        // One unusable name empties the whole result, so an empty string cannot be confused with a
        // list, which has at least its header line.
        if (input.find_first_of("\r\n") != std::string::npos) {
            return "";
        }
        std::error_code ec;
        // The error_code form does not throw for a failed path lookup; the name is then listed as
        // it was given.
        std::string path = std::filesystem::absolute(input, ec).string();
        if (ec) {
            path = input;
        }
        // Inside single quotes only the quote needs care: close, escape it, reopen.
        std::string quoted = "'";
        // "/v/it's.avi" is written as '/v/it'\''s.avi', with the final quote added when the line
        // is put together.
        for (char c : path) {
            quoted += c == '\'' ? std::string("'\\''") : std::string(1, c);
        }
        text += "file " + quoted + "'\n";
    }
    return text;
}

namespace {

// A name FFmpeg can never take for an option or a protocol.
std::string FfmpegName(const std::string& name) {
    // The prefix turns "-x.avi" into "./-x.avi" and "a:b.avi" into "./a:b.avi". Absolute names
    // already start with a slash and need nothing.
    if (name.empty() || name.front() == '/') {
        return name;
    }
    return "./" + name;
}

// libass draws text subtitles on a 384x288 canvas. MEncoder's text scale is a percentage of the
// picture diagonal, 480 canvas lines for a 4:3 picture; subpos puts the text's bottom at that
// percentage of the height; subwidth is the share of the width the text may use.
std::string SubtitleFilter(const EngineRequest::Subtitle& sub, const std::string& file, int track) {
    std::string f = "subtitles=filename=" + EscapeFilterValue(file);
    // A negative track leaves out si, which is how the caller asks for an external file.
    if (track >= 0) {
        f += ":si=" + std::to_string(track);
    }
    // The code page applies to an external file only; a track inside the input gets no charenc.
    if (!sub.file.empty() && !sub.codePage.empty()) {
        f += ":charenc=" + EscapeFilterValue(sub.codePage);
    }
    std::vector<std::string> style;
    if (!sub.font.empty()) {
        std::string folder = std::filesystem::path(sub.font).parent_path().string();
        f += ":fontsdir=" + EscapeFilterValue(FfmpegName(folder.empty() ? "." : folder));
        const std::string family = FontFamily(sub.font);
        if (!family.empty()) {
            style.push_back("FontName=" + family);
        }
    }
    // The default scale 4 gives 19.2, rounded to 19. The floor of 1 keeps a scale of 0 from
    // producing a zero font size.
    const long size = std::max(1L, std::lround(sub.textScale * 4.8));
    // Position 90 leaves 28.8, so a margin of 29 lines. Position 0 would ask for all 288 lines and
    // push the text off the top, so with size 19 the margin is capped at 269.
    const long marginV =
        std::min(std::lround((100 - sub.position) * 2.88), std::max(0L, 288 - size));
    // Half of the unused width goes to each side: a width of 80 percent gives 20 * 1.92, rounded
    // to 38 of the 384 columns.
    const long marginH = std::lround((100 - sub.width) * 1.92);
    style.push_back("Fontsize=" + std::to_string(size));
    style.push_back("MarginV=" + std::to_string(marginV));
    style.push_back("MarginL=" + std::to_string(marginH));
    style.push_back("MarginR=" + std::to_string(marginH));
    // The style entries are separated by commas, which would end the filter in the graph if they
    // were not escaped.
    f += ":force_style=" + EscapeFilterValue(Join(style, ","));
    return f;
}

}  // namespace

std::vector<std::string> BuildFfmpegCommand(const EngineRequest& request,
                                            const std::vector<std::string>& givenInputs,
                                            const std::string& outputPath,
                                            const std::string& inputFormat) {
    // At least one of the two lists must hold a name, as at(0) below throws on an empty list.
    const std::vector<std::string>& inputs = givenInputs.empty() ? request.inputs : givenInputs;
    std::vector<std::string> cmd = {"ffmpeg",    "-hide_banner", "-nostdin", "-y",
                                    "-progress", "pipe:1",       "-nostats"};
    // Counted on the request rather than on inputs, because a stream-copied join passes just one
    // name here, that of its list file.
    const bool join = request.inputs.size() > 1;
    const bool concatDemuxer = join && request.copyVideo && request.copyAudio;
    const bool concatFilter = join && !concatDemuxer;
    const bool videoOnly = VideoOnlyMuxer(request.container);
    const bool audioOnly = AudioOnlyMuxer(request.container);
    // With no track chosen the value is -1, which becomes the first audio stream.
    const int audioTrack = std::max(0, request.audioTrack);
    // Static, so that the reference below has a lasting empty vector to bind to when no facts were
    // gathered.
    static const std::vector<MediaFacts> kNothingKnown;
    const std::vector<MediaFacts>& facts =
        request.inputFacts ? request.inputFacts->pieces : kNothingKnown;

    // Called once per command: before the inputs it seeks in the source, after a join's graph it
    // cuts the joined output.
    auto trim = [&] {
        if (request.start) {
            cmd.insert(cmd.end(), {"-ss", FormatNumber(*request.start)});
        }
        if (request.length) {
            cmd.insert(cmd.end(), {"-t", FormatNumber(*request.length)});
        }
    };
    auto append = [&](const std::vector<std::string>& more) {
        cmd.insert(cmd.end(), more.begin(), more.end());
    };

    // Input seeking: exact when decoding, and the only clean start when copying.
    if (!concatFilter) {
        trim();
    }
    if (concatDemuxer) {
        append({"-f", "concat", "-safe", "0", "-i", FfmpegName(inputs.at(0))});
    } else if (concatFilter) {
        for (const std::string& input : inputs) {
            append({"-i", FfmpegName(input)});
        }
    } else if (!inputFormat.empty()) {
        append({"-f", inputFormat, "-i", "pipe:0"});
    } else {
        append({"-i", FfmpegName(inputs.at(0))});
    }
    // A source without sound still gets the track the output format is made with, in silence.
    const bool silence = !join && facts.size() == 1 && !facts[0].hasAudio && facts[0].hasVideo &&
                         !request.copyAudio && !videoOnly && !audioOnly;
    if (silence) {
        const JoinShape shape = JoinShapeFor(facts, request);
        // As long as the picture that is kept: -shortest would cut the encoder's last frames.
        double seconds = facts[0].videoDuration > 0 ? facts[0].videoDuration : facts[0].duration;
        // A 60 second picture started at 10 with a length of 30 leaves min(50, 30), so 30 seconds
        // of silence.
        seconds -= request.start.value_or(0);
        if (request.length) {
            seconds = std::min(seconds, *request.length);
        }
        if (seconds > 0) {
            append({"-t", FormatNumber(seconds)});
        }
        // This becomes input 1, which the mapping below relies on. The -t just before it limits
        // this input alone.
        append({"-f", "lavfi", "-i",
                "anullsrc=r=" + std::to_string(shape.sampleRate) +
                    ":cl=" + (shape.channels == 1 ? "mono" : "stereo")});
    }

    const std::string audioLabel = ":a:" + std::to_string(audioTrack);
    if (concatFilter) {
        std::vector<std::string> graph;
        std::string segments;
        const std::size_t n = inputs.size();
        // With facts for every input, JoinFilterGraph supplies the whole graph including the
        // concat step, and it has to end in the [cv] and [ca] labels used below.
        if (facts.size() == n) {
            graph.push_back(JoinFilterGraph(facts, JoinShapeFor(facts, request), audioTrack));
        } else if (request.frameWidth > 0 && request.frameHeight > 0) {
            const std::string size =
                std::to_string(request.frameWidth) + ":" + std::to_string(request.frameHeight);
            for (std::size_t k = 0; k < n; ++k) {
                const std::string i = std::to_string(k);
                // Every segment needs the same size and sample aspect for concat. For two inputs
                // at 640x480 the segments read [v0][0:a:0][v1][1:a:0].
                graph.push_back("[" + i + ":v:0]scale=" + size + ",setsar=1[v" + i + "]");
                segments += "[v" + i + "][" + i + audioLabel + "]";
            }
        } else {
            // No size to aim at: the first input's, in square pixels, for all of them.
            graph.push_back("[0:v:0]scale=trunc(iw*sar/2)*2:ih,setsar=1[r0]");
            for (std::size_t k = 1; k < n; ++k) {
                const std::string i = std::to_string(k);
                const std::string prev = std::to_string(k - 1);
                // A labelled output can be used only once, so the reference picture is handed on
                // from r0 to r1 and so forth. The last one, r(n-1), still carries the first
                // input's picture and becomes the first segment.
                graph.push_back("[" + i + ":v:0][r" + prev + "]scale2ref[s" + i + "][r" + i + "]");
                graph.push_back("[s" + i + "]setsar=1[v" + i + "]");
            }
            for (std::size_t k = 0; k < n; ++k) {
                const std::string i = std::to_string(k);
                segments += (k == 0 ? "[r" + std::to_string(n - 1) + "]" : "[v" + i + "]") + "[" +
                            i + audioLabel + "]";
            }
        }
        if (facts.size() != n) {
            graph.push_back(segments + "concat=n=" + std::to_string(n) + ":v=1:a=1[cv][ca]");
        }
        std::string videoOut = "[cv]";
        std::string audioOut = "[ca]";
        // The filters run once on the joined streams, not on each input.
        if (!request.videoFilters.empty()) {
            graph.push_back("[cv]" + Join(request.videoFilters, ",") + "[vout]");
            videoOut = "[vout]";
        }
        if (!request.audioFilters.empty()) {
            graph.push_back("[ca]" + Join(request.audioFilters, ",") + "[aout]");
            audioOut = "[aout]";
        }
        append({"-filter_complex", Join(graph, ";"), "-map", videoOut, "-map", audioOut});
        trim();  // on the joined timeline
    } else {
        if (!audioOnly) {
            // The question mark makes the mapping optional, so an input without that stream does
            // not fail.
            append({"-map", "0:v:0?"});
        }
        if (silence) {
            append({"-map", "1:a:0"});
        } else if (!videoOnly) {
            append({"-map", "0" + audioLabel + "?"});
        }
        // Only a full stream copy also carries over the subtitle tracks and attachments.
        if (request.copyVideo && request.copyAudio && !audioOnly && !videoOnly) {
            append({"-map", "0:s?", "-map", "0:t?", "-c:s", "copy"});
        }
    }

    if (request.copyVideo && !concatFilter) {
        append({"-c:v", "copy"});
    }
    if (request.copyAudio && !concatFilter) {
        append({"-c:a", "copy"});
    }
    append(request.ffmpegOutputOptions);
    if (!request.copyVideo && !request.frameRate.empty() && !audioOnly) {
        append({"-r", request.frameRate});
    }

    if (!concatFilter) {
        // A working copy, as the subtitle steps are added to it. Copied video is never decoded, so
        // its filters are left out.
        std::vector<std::string> video =
            request.copyVideo ? std::vector<std::string>{} : request.videoFilters;
        if (!request.copyVideo && request.subtitle) {
            const EngineRequest::Subtitle& sub = *request.subtitle;
            const bool external = !sub.file.empty();
            // The subtitles filter opens its file by name and cannot read the pipe, so on the pipe
            // road a track comes from the request's own first input.
            const std::string source = inputFormat.empty() || request.inputs.empty()
                                           ? inputs.at(0)
                                           : request.inputs.front();
            if (external || request.subtitleTrack >= 0) {
                // Input seeking restarts the clock at 0; the subtitles keep the source's.
                const bool shifted = request.start && *request.start > 0;
                // With a start of 90, the first kept frame at 0 is moved to 90 to meet the
                // matching subtitle, and goes back to 0 once the text is drawn.
                if (shifted) {
                    video.push_back("setpts=PTS+" + FormatNumber(*request.start) + "/TB");
                }
                // Added after the request's filters, so the text is placed on the scaled or
                // cropped picture.
                video.push_back(SubtitleFilter(sub, FfmpegName(external ? sub.file : source),
                                               external ? -1 : request.subtitleTrack));
                if (shifted) {
                    video.push_back("setpts=PTS-STARTPTS");
                }
            }
        }
        if (!video.empty() && !audioOnly) {
            append({"-vf", Join(video, ",")});
        }
        if (!request.copyAudio && !request.audioFilters.empty() && !videoOnly) {
            append({"-af", Join(request.audioFilters, ",")});
        }
    }
    if (videoOnly) {
        append({"-an"});
    }
    if (!request.container.empty()) {
        append({"-f", request.container});
    }
    cmd.push_back(FfmpegName(outputPath));
    return cmd;
}
