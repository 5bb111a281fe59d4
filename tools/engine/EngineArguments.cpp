/*
 * Turns MEncoder-style arguments into an EngineRequest in a single pass. Each argument is skipped
 * as a flag, taken with the value after it, or kept as an input name. Run settings go straight
 * into a local request, while encoding settings gather in a local EncodingSettings that the
 * sub-option and filter parsers also write to. FillRequest merges the two at the end. The caller's
 * request is assigned only on success, so a failed parse leaves it untouched and reports through
 * the error string.
 */
#include "EngineArguments.h"

#include <algorithm>
#include <set>

#include "ArgumentValues.h"
#include "EncodingSettings.h"
#include "FilterTranslation.h"
#include "SubOptionLists.h"
#include "SubOptionRules.h"

namespace {

// An option listed here takes the next argument with it. The transparent std::less<> lets the sets
// be searched with a string_view without building a string.
const std::set<std::string, std::less<>>& ValueOptions() {
    static const std::set<std::string, std::less<>> options = {
        "-sfm",      "-o",       "-ss",       "-endpos",      "-aid",         "-sid",
        "-sub",      "-subcp",   "-font",     "-subpos",      "-subwidth",    "-subfont-text-scale",
        "-ovc",      "-oac",     "-lavcopts", "-x264encopts", "-xvidencopts", "-lameopts",
        "-faacopts", "-ffourcc", "-vf",       "-af",          "-srate",       "-channels",
        "-ofps",     "-of",      "-mpegopts", "-lavfopts"};
    return options;
}

const std::set<std::string, std::less<>>& FlagOptions() {
    static const std::set<std::string, std::less<>> options = {
        "-idx", "-noodml", "-quiet", "-really-quiet", "-forceidx", "-noskip"};
    return options;
}

bool IsKnownOption(std::string_view a) {
    return ValueOptions().count(a) != 0 || FlagOptions().count(a) != 0;
}

// "-word" with nothing a file name would hold: a mistyped or unsupported option. Anything else
// is a name, however it begins.
bool LooksLikeOption(std::string_view a) {
    // "-foo" counts as an option, but "-1.avi" does not because a digit follows the dash, and
    // "-clip.avi" does not because of its dot.
    if (a.size() < 2 || a[0] != '-' ||
        !((a[1] >= 'a' && a[1] <= 'z') || (a[1] >= 'A' && a[1] <= 'Z'))) {
        return false;
    }
    return std::all_of(a.begin() + 1, a.end(), [](char c) {
        return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
               c == '-' || c == '_';
    });
}

}  // namespace

bool ParseEngineArguments(const std::vector<std::string>& args, EngineRequest* request,
                          std::string* error) {
    EngineRequest r;
    EncodingSettings s;
    EngineRequest::Subtitle subtitle;
    bool haveSubtitleFile = false;
    std::vector<std::string> before;
    std::vector<std::string> after;
    bool sawOutput = false;

    // Returns false so that each error path can set the message and leave in one statement.
    auto fail = [&](std::string message) {
        *error = std::move(message);
        return false;
    };

    for (std::size_t i = 0; i < args.size(); ++i) {
        const std::string& a = args[i];
        if (FlagOptions().count(a) != 0) {
            continue;
        }
        if (ValueOptions().count(a) == 0) {
            if (LooksLikeOption(a)) {
                return fail("unknown option " + a);
            }
            (sawOutput ? after : before).push_back(a);
            continue;
        }
        // A following argument counts as a missing value only when it is exactly a known option.
        // "-ss -endpos 10" therefore fails here, while "-aid -1" goes on to the range check below
        // and is refused there.
        if (i + 1 >= args.size() || IsKnownOption(args[i + 1])) {
            return fail(a + " needs a value");
        }
        const std::string& v = args[++i];
        // The reference a still names the option after the index has moved on to its value.
        const std::string bad = "bad value for " + a + ": " + v;
        std::string problem;
        if (a == "-sfm") {
            r.blockName = v;
        } else if (a == "-o") {
            r.output = v;
            sawOutput = true;
        } else if (a == "-ss" || a == "-endpos") {
            const std::optional<double> t = ParseTime(v);
            if (!t) {
                return fail(bad);
            }
            (a == "-ss" ? r.start : r.length) = *t;
        } else if (a == "-aid" || a == "-sid") {
            const std::optional<long> n = ParseInt(v);
            // Negative numbers are refused, so -1 in the request can only mean that no track was
            // chosen.
            if (!n || *n < 0 || *n > 1000) {
                return fail(bad);
            }
            (a == "-aid" ? r.audioTrack : r.subtitleTrack) = static_cast<int>(*n);
        } else if (a == "-sub") {
            subtitle.file = v;
            haveSubtitleFile = !v.empty();
        } else if (a == "-subcp") {
            // "enca:<language>:<fallback>" asks for detection; FFmpeg has none, so the fallback.
            std::string cp = v;
            // "enca:pl:cp1250" gives "cp1250". With no third part, as in "enca:pl", the code page
            // becomes empty and SubtitleFilter then leaves out charenc.
            if (Lower(cp).starts_with("enca:")) {
                const std::vector<std::string> parts = Split(cp, ':');
                cp = parts.size() >= 3 ? parts.back() : "";
            }
            subtitle.codePage = cp;
        } else if (a == "-font") {
            subtitle.font = v;
        } else if (a == "-subpos" || a == "-subwidth") {
            const std::optional<long> n = ParseInt(v);
            // The position may be 0, but the width must be at least 10 percent so that the text
            // keeps some room.
            const long low = a == "-subpos" ? 0 : 10;
            if (!n || *n < low || *n > 100) {
                return fail(bad);
            }
            (a == "-subpos" ? subtitle.position : subtitle.width) = static_cast<int>(*n);
        } else if (a == "-subfont-text-scale") {
            const std::optional<double> n = ParseNumber(v);
            if (!n || *n < 0 || *n > 100) {
                return fail(bad);
            }
            subtitle.textScale = *n;
        } else if (a == "-ovc") {
            const std::string c = Lower(v);
            if (c != "lavc" && c != "x264" && c != "xvid" && c != "copy") {
                return fail("unknown -ovc encoder: " + v);
            }
            s.ovc = c;
        } else if (a == "-oac") {
            const std::string c = Lower(v);
            if (c != "mp3lame" && c != "lavc" && c != "copy" && c != "faac" && c != "pcm" &&
                c != "twolame" && c != "toolame") {
                return fail("unknown -oac encoder: " + v);
            }
            s.oac = c;
        } else if (const SubOptionList* list = FindSubOptionList(a)) {
            problem = ReadSubOptions(*list, v, &s);
        } else if (a == "-ffourcc") {
            if (v.empty() || v.size() > 4) {
                return fail(bad);
            }
            s.fourcc = v;
        } else if (a == "-vf") {
            problem = ParseVideoFilters(v, &s);
        } else if (a == "-af") {
            problem = ParseAudioFilters(v, &s);
        } else if (a == "-srate" || a == "-channels") {
            const std::optional<long> n = ParseInt(v);
            const long high = a == "-srate" ? 768000 : 8;
            if (!n || *n <= 0 || *n > high) {
                return fail(bad);
            }
            (a == "-srate" ? s.sampleRate : s.channels) = *n;
        } else if (a == "-ofps") {
            const std::optional<std::string> rate = ParseFrameRate(v);
            if (!rate) {
                return fail(bad);
            }
            s.frameRate = *rate;
        } else if (a == "-of") {
            s.muxer = Lower(v);
        }
        // The sub-option and filter parsers report through this string, where empty means success.
        // The other branches return on their own errors and leave it empty.
        if (!problem.empty()) {
            return fail(problem);
        }
    }

    if (before.empty() && after.empty()) {
        return fail("no input file");
    }
    // Several inputs are accepted only when at least one comes after -o. "a.avi -o out.avi b.avi"
    // joins a and b in that order, while "a.avi b.avi -o out.avi" is an error naming b.
    if (after.empty() && before.size() > 1) {
        return fail("more than one input: " + before[1]);
    }
    r.inputs = before;
    r.inputs.insert(r.inputs.end(), after.begin(), after.end());
    // Font, position and similar settings alone do not switch subtitles on; a file or a track
    // number is needed. When both are given the file stays set, and the command builder prefers it
    // to the track.
    if (haveSubtitleFile || r.subtitleTrack >= 0) {
        if (!haveSubtitleFile) {
            subtitle.file.clear();
        }
        r.subtitle = subtitle;
    }
    // Must follow the loop, so that it sees the final settings whatever order the options came in.
    FillRequest(s, &r);
    *request = std::move(r);
    return true;
}
