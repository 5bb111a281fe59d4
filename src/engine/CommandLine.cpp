#include "CommandLine.h"

#include <charconv>
#include <climits>
#include <cmath>
#include <string_view>

#include "engine/ArgumentText.h"
#include "platform/PathUtils.h"

namespace {

void ReplaceAll(std::string& text, std::string_view from, std::string_view to) {
    for (std::size_t pos = text.find(from); pos != std::string::npos;
         pos = text.find(from, pos + to.size())) {
        text.replace(pos, from.size(), to);
    }
}

// ASCII only: the locale the window runs in must not change option words.
std::string Lowercase(std::string text) {
    for (char& c : text) {
        if (c >= 'A' && c <= 'Z') {
            c = static_cast<char>(c - 'A' + 'a');
        }
    }
    return text;
}

// A leading decimal number as atof reads it, but always with '.' whatever the locale; 0 if none.
double ReadNumber(std::string_view text) {
    std::size_t i = text.find_first_not_of(" \t\n\v\f\r");
    if (i == std::string_view::npos) {
        return 0;
    }
    if (text[i] == '+') {
        ++i;
    }
    double v = 0;
    const auto [end, ec] = std::from_chars(text.data() + i, text.data() + text.size(), v);
    return ec == std::errc() ? v : 0;
}

// "%f": six decimals and a '.', whatever the locale.
std::string SixDecimals(double v) {
    char buffer[400];
    const auto [end, ec] =
        std::to_chars(buffer, buffer + sizeof buffer, v, std::chars_format::fixed, 6);
    return ec == std::errc() ? std::string(buffer, end) : std::string();
}

int TruncateToInt(double v) {
    if (std::isnan(v)) {
        return 0;
    }
    if (v >= static_cast<double>(INT_MAX)) {
        return INT_MAX;
    }
    if (v <= static_cast<double>(INT_MIN)) {
        return INT_MIN;
    }
    return static_cast<int>(v);
}

std::string Pair(int32_t a, int32_t b) {
    return std::to_string(a) + ":" + std::to_string(b);
}

const char* ContainerOptions(const std::string& extension) {
    std::string key;
    for (char c : Lowercase(extension)) {
        if (c != '.') {
            key += c;
        }
    }
    static const struct {
        const char* ext;
        const char* options;
    } table[] = {
        {"avi", " -idx"},
        {"div", " -idx"},
        {"divx", " -idx"},
        {"xvid", " -idx"},
        {"mpeg", " -of mpeg"},
        {"mpg", " -of mpeg"},
        {"dat", " -of mpeg"},
        {"vob", " -of mpeg"},
        {"wmv", " -of lavf -lavfopts format=wmv"},
        {"asf", " -of lavf -lavfopts format=asf"},
        {"asx", " -of lavf -lavfopts format=asf"},
        {"mp4", " -of lavf -lavfopts format=mp4"},
        {"m4v", " -of lavf -lavfopts format=mp4"},
        {"mov", " -of lavf -lavfopts format=mov"},
        {"qt", " -of lavf -lavfopts format=mov"},
        {"3gp", " -of lavf -lavfopts format=3gp"},
        {"3g2", " -of lavf -lavfopts format=3gp"},
        {"flv", " -of lavf"},
        {"rm", " -of lavf -lavfopts format=rm"},
        {"rmvb", " -of lavf -lavfopts format=rm"},
    };
    for (const auto& row : table) {
        if (key == row.ext) {
            return row.options;
        }
    }
    return " -of xxxx";
}

std::string FrameRateText(const EngineArgumentsInput& in) {
    double v = ReadNumber(ListEntry(in.profile.video_frame, in.choice.video_frame));
    if (v < 0.1) {
        v = in.item.frameRate;
    }
    if (std::fabs(v - 14.985) <= 0.001) {
        return " 15000/1001";
    }
    if (std::fabs(v - 23.976) <= 0.001) {
        return " 24000/1001";
    }
    if (std::fabs(v - 29.97) <= 0.001) {
        return " 30000/1001";
    }
    return " " + SixDecimals(v);
}

struct SizeText {
    std::string text;
    int subPos = 100;    // -subpos: a letterboxed picture sits higher in the frame
    int subWidth = 100;  // -subwidth: a pillarboxed picture is narrower than the frame
};

SizeText VideoSize(const EngineArgumentsInput& in) {
    SizeText size;
    int32_t w = ListEntry(in.profile.video_width, in.choice.video_size);
    int32_t h = ListEntry(in.profile.video_height, in.choice.video_size);
    if ((w == 0 || h == 0) && !IsDiscProfile(in.profile.profile_shortname)) {
        size.text = in.isJoinerEdition ? Pair(in.firstCheckedWidth, in.firstCheckedHeight)
                                       : Pair(in.item.width, in.item.height);
        return size;
    }
    if (w == 1 || h == 1) {
        w = in.choice.custom_width;
        h = in.choice.custom_height;
    }
    const int32_t sw = in.item.width, sh = in.item.height;
    // Without both sizes there is no aspect to keep.
    if (in.choice.video_letterbox == 0 || w == 0 || h == 0 || sw == 0 || sh == 0) {
        size.text = Pair(w, h);
        return size;
    }
    const uint32_t uw = static_cast<uint32_t>(w), uh = static_cast<uint32_t>(h);
    const uint32_t usw = static_cast<uint32_t>(sw), ush = static_cast<uint32_t>(sh);
    if (static_cast<double>(w) / h <= static_cast<double>(sw) / sh) {
        size.text = std::to_string(w) + ":-3,expand=" + Pair(w, h);
        const uint32_t pictureHeight = ush * uw / usw;
        size.subPos = TruncateToInt(100 - 50.0 * (uh - pictureHeight) / uh);
    } else {
        size.text = "-3:" + std::to_string(h) + ",expand=" + Pair(w, h);
        const uint32_t pictureWidth = usw * uh / ush;
        size.subWidth = TruncateToInt(static_cast<double>(pictureWidth) / uw * 100);
    }
    return size;
}

std::string SubtitleStyle(const EngineArgumentsInput& in, const SizeText& size) {
    return " -subcp " + in.item.subtitleCodePage + " -font " +
           QuoteArgument(in.windowsFolder + "/fonts/" + in.item.subtitleFont) + " -subpos " +
           std::to_string(size.subPos) + " -subwidth " + std::to_string(size.subWidth) +
           " -subfont-text-scale " + std::to_string(in.item.subtitleTextSize);
}

const std::string& ChooseTemplate(const EngineArgumentsInput& in) {
    const std::string& shortname = in.profile.profile_shortname;
    bool second = false;
    if (IsAviProfile(shortname)) {
        second = in.choice.video_codec != 0;
    } else if (IsDiscProfile(shortname)) {
        second = in.choice.video_tvtype != 0;
    }
    return second ? in.profile.command2 : in.profile.command1;
}

}  // namespace

std::string OutputFormatOption(const std::string& templateText, const std::string& extension) {
    std::string text = templateText;
    ReplaceAll(text, "__output_format__", std::string(" ") + ContainerOptions(extension));
    return text;
}

std::string BlockNameArgument(const std::string& blockName) {
    const bool quote =
        blockName.empty() || blockName.find_first_of(" \t\r\n\"") != std::string::npos;
    return quote ? QuoteArgument(blockName) : blockName;
}

std::string BuildEngineArguments(const EngineArgumentsInput& in, const DecoderScript& script,
                                 Prompter& prompter, const std::string& title) {
    const SourceItem& item = in.item;
    const ProfileRecord& profile = in.profile;
    const ProfileChoice& choice = in.choice;

    std::string input = item.path;
    if (UseDecoderScript(in.decodeEngine, item)) {
        if (!script.Write(item.path)) {
            prompter.Show(kDecoderScriptFailed, title, Prompter::Buttons::Ok, Prompter::Icon::None);
            return std::string();
        }
        input = script.path();
    }

    // A plain block name stays bare, as the engine has always been given it.
    std::string args = " -sfm " + BlockNameArgument(in.blockName) + " " + QuoteArgument(input);
    if (!item.WholeFile()) {
        args += " -ss " + std::to_string(item.startTime) + " -endpos " +
                std::to_string(static_cast<int64_t>(item.endTime) - item.startTime);
    }

    std::string options = ChooseTemplate(in);
    std::string codec = ListEntry(profile.video_codec, choice.video_codec);
    if (codec == "wmv8") {
        codec = "wmv2";
    }
    ReplaceAll(options, "__video_codec__", Lowercase(codec));
    ReplaceAll(options, "__video_bitrate__",
               std::to_string(ListEntry(profile.video_bitrate, choice.video_quality)));
    ReplaceAll(options, "__audio_bitrate__",
               std::to_string(ListEntry(profile.audio_bitrate, choice.audio_quality)));
    ReplaceAll(options, "__vqscale__",
               std::to_string(ListEntry(profile.video_qscale, choice.video_quality)));
    ReplaceAll(options, "__audio_codec__",
               Lowercase(ListEntry(profile.audio_codec, choice.audio_codec)));
    ReplaceAll(options, "__audio_sample__",
               ListEntry(profile.audio_sample, choice.audio_sample).substr(0, 5));
    ReplaceAll(options, "__volume__", std::to_string(2 * static_cast<int64_t>(in.volume) - 16));
    const std::string& aspect = ListEntry(profile.video_aspect, choice.video_aspect);
    if (aspect.find("4:3") != std::string::npos) {
        ReplaceAll(options, "__video_aspect__", "4/3");
    } else if (aspect.find("16:9") != std::string::npos) {
        ReplaceAll(options, "__video_aspect__", "16/9");
    } else {
        ReplaceAll(options, ":aspect=__video_aspect__", "");
    }
    ReplaceAll(options, "__video_frame__", FrameRateText(in));
    const SizeText size = VideoSize(in);
    ReplaceAll(options, "__video_size__", size.text);
    options = OutputFormatOption(options, in.outputExtension);
    args += " " + options;

    if (item.audioChoice != -1) {
        args += " -aid " + std::to_string(item.audioChoice);
    }
    if (item.subtitleChoice != -1) {
        args += " -sid " + std::to_string(item.subtitleChoice) + SubtitleStyle(in, size);
    }
    if (FileExists(item.subtitleFile)) {
        args += " -sub " + QuoteArgument(item.subtitleFile) + SubtitleStyle(in, size);
    }
    args += " -o " + QuoteArgument(in.outputName);
    return args;
}
