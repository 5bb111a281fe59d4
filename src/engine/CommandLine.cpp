/*
 * Builds the engine's argument text for one source item: it picks the input file, fills the
 * profile's template, replaces the placeholders that depend on the source or the output, and
 * appends the track, subtitle and output options. VideoSize returns the size text together with
 * the subtitle percentages that follow from the same geometry, so it runs before SubtitleStyle.
 * The only message to the user comes when the decoder script cannot be written.
 */
#include "CommandLine.h"

#include <charconv>
#include <climits>
#include <cmath>
#include <string_view>

#include "engine/ArgumentText.h"
#include "platform/PathUtils.h"
#include "profiles/SelectedProfile.h"

namespace {

// "%f": six decimals and a '.', whatever the locale.
std::string SixDecimals(double v) {
    // The largest double has 309 digits before the point; with sign, point and six decimals that
    // makes 317 characters, so the buffer is large enough.
    char buffer[400];
    const auto [end, ec] =
        std::to_chars(buffer, buffer + sizeof buffer, v, std::chars_format::fixed, 6);
    return ec == std::errc() ? std::string(buffer, end) : std::string();
}

// Drops the fraction. Values beyond the int range end at its nearest bound and NaN becomes 0,
// because casting them would be undefined.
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

// ASCII letters are lowered and every dot is dropped, so ".AVI" finds the row "avi". The result
// points to a string literal and stays valid after the call.
const char* ContainerOptions(const std::string& extension) {
    std::string key;
    for (char c : extension) {
        if (c >= 'A' && c <= 'Z') {
            key += static_cast<char>(c - 'A' + 'a');
        } else if (c != '.') {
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

// A profile rate below 0.1 means the source's own rate. Rates within 0.001 of three common
// decimals become exact fractions, so 29.97 is written as 30000/1001; others keep six decimals, so
// 25 becomes 25.000000. The text begins with a blank.
std::string FrameRateText(const SelectedProfile& selected, const SourceItem& item) {
    double v = selected.frameRate;
    if (v < 0.1) {
        v = item.frameRate;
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

SizeText VideoSize(const EngineArgumentsInput& in, const SelectedProfile& selected) {
    SizeText size;
    if (selected.sizeFromSource) {
        // In the joiner edition each piece takes the size of the first checked item, so the pieces
        // to be joined match.
        size.text = in.isJoinerEdition ? Pair(in.firstCheckedWidth, in.firstCheckedHeight)
                                       : Pair(in.item.width, in.item.height);
        return size;
    }
    const int32_t w = selected.width, h = selected.height;
    const int32_t sw = in.item.width, sh = in.item.height;
    // Without both sizes there is no aspect to keep.
    if (!selected.letterbox || w == 0 || h == 0 || sw == 0 || sh == 0) {
        size.text = Pair(w, h);
        return size;
    }
    const uint32_t uw = static_cast<uint32_t>(w), uh = static_cast<uint32_t>(h);
    const uint32_t usw = static_cast<uint32_t>(sw), ush = static_cast<uint32_t>(sh);
    // The source is at least as wide in shape as the frame, so the width is filled and bars go
    // above and below. A 1280x720 source in a 640x480 frame is 360 high, which gives subPos 100 -
    // 50 * 120 / 480 = 87.5, cut to 87.
    if (static_cast<double>(w) / h <= static_cast<double>(sw) / sh) {
        size.text = std::to_string(w) + ":-3,expand=" + Pair(w, h);
        const uint32_t pictureHeight = ush * uw / usw;
        size.subPos = TruncateToInt(100 - 50.0 * (uh - pictureHeight) / uh);
    } else {
        // The source is narrower in shape, so the height is filled and bars go left and right. A
        // 640x480 source in a 1280x720 frame is 960 wide, which gives subWidth 75.
        size.text = "-3:" + std::to_string(h) + ",expand=" + Pair(w, h);
        const uint32_t pictureWidth = usw * uh / ush;
        size.subWidth = TruncateToInt(static_cast<double>(pictureWidth) / uw * 100);
    }
    return size;
}

// Used for a subtitle track inside the source and for a separate subtitle file alike, so both get
// the same font, position and width.
std::string SubtitleStyle(const EngineArgumentsInput& in, const SizeText& size) {
    return " -subcp " + in.item.subtitleCodePage + " -font " +
           QuoteArgument(in.windowsFolder + "/fonts/" + in.item.subtitleFont) + " -subpos " +
           std::to_string(size.subPos) + " -subwidth " + std::to_string(size.subWidth) +
           " -subfont-text-scale " + std::to_string(in.item.subtitleTextSize);
}

}  // namespace

std::string OutputFormatOption(const std::string& templateText, const std::string& extension) {
    std::string text = templateText;
    ReplaceAll(text, "__output_format__", std::string(" ") + ContainerOptions(extension));
    return text;
}

// An empty name must be quoted, or the split would drop it and the next argument would be taken as
// the name. Backslashes alone need no quoting, since they are special only before a quote.
std::string BlockNameArgument(const std::string& blockName) {
    const bool quote =
        blockName.empty() || blockName.find_first_of(" \t\r\n\"") != std::string::npos;
    return quote ? QuoteArgument(blockName) : blockName;
}

std::string BuildEngineArguments(const EngineArgumentsInput& in, const DecoderScript& script,
                                 Prompter& prompter, const std::string& title) {
    const SourceItem& item = in.item;

    std::string input = item.path;
    if (UseDecoderScript(in.decodeEngine, item)) {
        if (!script.Write(item.path)) {
            prompter.Show(kDecoderScriptFailed, title, Prompter::Buttons::Ok, Prompter::Icon::None);
            return std::string();
        }
        // Only the input path changes; times, tracks and sizes still come from the source item.
        input = script.path();
    }

    // A plain block name stays bare, as the engine has always been given it.
    std::string args = " -sfm " + BlockNameArgument(in.blockName) + " " + QuoteArgument(input);
    if (!item.WholeFile()) {
        // -endpos gets a length, not an end time: start 30 and end 90 give -ss 30 -endpos 60. The
        // subtraction is done in 64 bits so it cannot overflow.
        args += " -ss " + std::to_string(item.startTime) + " -endpos " +
                std::to_string(static_cast<int64_t>(item.endTime) - item.startTime);
    }

    const SelectedProfile selected(in.profile, in.choice, in.volume);
    std::string options = FillTemplate(*selected.commandTemplate, selected.TemplateValues());
    // This placeholder and the two below need the source item or the output extension, which
    // SelectedProfile is not given, so they are replaced after the template is filled.
    ReplaceAll(options, "__video_frame__", FrameRateText(selected, item));
    const SizeText size = VideoSize(in, selected);
    ReplaceAll(options, "__video_size__", size.text);
    options = OutputFormatOption(options, in.outputExtension);
    args += " " + options;

    // -1 stands for no choice, and the option is then left out; the subtitle choice works the same
    // way.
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
