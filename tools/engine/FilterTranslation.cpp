/*
 * Translates MEncoder's -vf and -af chains into FFmpeg filter strings, held in order in
 * EncodingSettings. ReadChain splits a chain into named items, and each parser checks an item's
 * parameters before adding its translation. Size-changing steps are also recorded in their raw
 * form with their index in the filter list, so that they can be worked out again later. Both
 * parsers return an empty string on success or a message at the first bad item, when the settings
 * may already be partly filled.
 */
#include "FilterTranslation.h"

#include <optional>
#include <vector>

#include "ArgumentValues.h"

namespace {

// One scale dimension. MEncoder: >0 pixels, 0 the display size, -1 the original, -2/-3 from the
// other dimension by the display aspect. FFmpeg's own -1/-2 ignore the sample aspect, which
// overflows a following pad with anamorphic sources, so these use dar and stay even.
std::optional<std::string> ScaleDimension(long v, bool width) {
    // Other than the fixed sizes, the results are expressions FFmpeg works out at run time. Width
    // -2 beside a height of 480 at 16:9 gives trunc(426.67)*2, so 852. Values below -3 have no
    // meaning and give nullopt.
    if (v > 0) {
        return std::to_string(v);
    }
    if (v == 0) {
        return width ? "trunc(ih*dar/2)*2" : "ih";
    }
    if (v == -1) {
        return width ? "iw" : "ih";
    }
    if (v == -2 || v == -3) {
        return width ? "trunc(oh*dar/2)*2" : "trunc(ow/dar/2)*2";
    }
    return std::nullopt;
}

struct FilterItem {
    std::string name;  // lower case
    std::vector<std::string> params;
    std::string given;  // the parameters as written
};

// The "name=a:b:c" items of a comma-separated chain, empty items left out.
std::vector<FilterItem> ReadChain(std::string_view text) {
    // Commas separate items with no way to quote them, so "scale=640:480,,flip" yields two items.
    std::vector<FilterItem> chain;
    for (const std::string& item : Split(text, ',')) {
        const std::size_t eq = item.find('=');
        if (item.empty()) {
            continue;
        }
        if (eq == std::string::npos) {
            chain.push_back({Lower(item), {}, ""});
        } else {
            chain.push_back(
                {Lower(item.substr(0, eq)), Split(item.substr(eq + 1), ':'), item.substr(eq + 1)});
        }
    }
    return chain;
}

}  // namespace

std::string ParseVideoFilters(std::string_view text, EncodingSettings* s) {
    // Clearing first makes a repeated -vf replace the earlier chain, with its sizes and flags,
    // instead of adding to it.
    s->videoFilters.clear();
    s->harddup = false;
    s->frameWidth = s->frameHeight = 0;
    s->sizeSteps.clear();
    bool sawScale = false;
    for (const FilterItem& filter : ReadChain(text)) {
        const std::string& name = filter.name;
        const std::vector<std::string>& params = filter.params;
        const std::string bad = "bad value for -vf " + name + ": " + filter.given;
        // Numeric parameter i, or def when absent or empty.
        auto param = [&](std::size_t i, long def) -> std::optional<long> {
            if (i >= params.size() || params[i].empty()) {
                return def;
            }
            return ParseInt(params[i]);
        };
        if (name == "scale") {
            const std::optional<long> w = param(0, 0);
            const std::optional<long> h = param(1, 0);
            if (!w || !h) {
                return bad;
            }
            std::optional<std::string> fw = ScaleDimension(*w, true);
            std::optional<std::string> fh = ScaleDimension(*h, false);
            if (!fw || !fh) {
                return bad;
            }
            // Each expression would otherwise refer to the other's output, leaving FFmpeg nothing
            // to start from, so the picture keeps its own size.
            if (*w <= -2 && *h <= -2) {
                fw = "iw";  // neither dimension to derive from
                fh = "ih";
            }
            // Must come before the filter is pushed, as the current size is the index that filter
            // is about to get.
            s->sizeSteps.push_back({s->videoFilters.size(), false, *w, *h, true});
            s->videoFilters.push_back("scale=" + *fw + ":" + *fh);
            // Only the first scale can set the frame size. After "scale=-1:480,scale=640:480" it
            // stays 0, because the first step had no explicit width.
            if (!sawScale && *w > 0 && *h > 0) {
                s->frameWidth = static_cast<int>(*w);
                s->frameHeight = static_cast<int>(*h);
            }
            sawScale = true;
        } else if (name == "expand") {
            const std::optional<long> w = param(0, 0);
            const std::optional<long> h = param(1, 0);
            const std::optional<long> x = param(2, -1);
            const std::optional<long> y = param(3, -1);
            if (!w || !h || !x || !y || *x < -1 || *y < -1) {
                return bad;
            }
            // Negative sizes add to the original; a picture already larger is not cut.
            auto size = [](long v, const char* in) {
                if (v == 0) {
                    return std::string(in);
                }
                if (v < 0) {
                    return std::string(in) + "+" + std::to_string(-v);
                }
                return "max(" + std::string(in) + "\\," + std::to_string(v) + ")";
            };
            // Counts as centred only if neither offset was given. "expand=720:576:0" is not,
            // though its vertical offset is still worked out as the middle.
            s->sizeSteps.push_back({s->videoFilters.size(), true, *w, *h, *x < 0 && *y < 0});
            s->videoFilters.push_back("pad=" + size(*w, "iw") + ":" + size(*h, "ih") + ":" +
                                      (*x < 0 ? std::string("(ow-iw)/2") : std::to_string(*x)) +
                                      ":" +
                                      (*y < 0 ? std::string("(oh-ih)/2") : std::to_string(*y)));
        } else if (name == "crop") {
            const std::optional<long> w = param(0, -1);
            const std::optional<long> h = param(1, -1);
            const std::optional<long> x = param(2, -1);
            const std::optional<long> y = param(3, -1);
            // For crop, -1 means the full size or a centred offset, so it passes while a size of 0
            // does not. "crop=640" becomes crop=640:ih:(iw-ow)/2:(ih-oh)/2.
            if (!w || !h || !x || !y || *w < -1 || *h < -1 || *x < -1 || *y < -1 || *w == 0 ||
                *h == 0) {
                return bad;
            }
            std::string f = "crop=" + (*w < 0 ? std::string("iw") : std::to_string(*w)) + ":" +
                            (*h < 0 ? std::string("ih") : std::to_string(*h));
            f += ":" + (*x < 0 ? std::string("(iw-ow)/2") : std::to_string(*x));
            f += ":" + (*y < 0 ? std::string("(ih-oh)/2") : std::to_string(*y));
            s->videoFilters.push_back(f);
        } else if (name == "dsize") {
            // A single parameter is read as an aspect ratio, two as a width and height whose ratio
            // is used: "dsize=16:9" gives setdar=16/9. Only the display aspect changes, not the
            // pixels.
            if (params.size() == 1) {
                const std::optional<std::string> a = ParseAspect(params[0]);
                if (!a) {
                    return bad;
                }
                s->videoFilters.push_back("setdar=" + *a);
            } else {
                const std::optional<long> w = param(0, -1);
                const std::optional<long> h = param(1, -1);
                if (!w || !h || *w == 0 || *h == 0) {
                    return bad;
                }
                // Negative sizes, including the default for missing ones, are accepted but set no
                // aspect.
                if (*w > 0 && *h > 0) {
                    s->videoFilters.push_back("setdar=" + std::to_string(*w) + "/" +
                                              std::to_string(*h));
                }
            }
        } else if (name == "harddup") {
            // Kept as a flag rather than a filter, so it takes no place in the filter list. The
            // softskip item is accepted and adds nothing.
            s->harddup = true;
        } else if (name == "softskip") {
        } else if (name == "yadif" || name == "lavcdeint") {
            const std::optional<long> mode = param(0, 0);
            if (!mode || *mode < 0 || *mode > 3) {
                return bad;
            }
            s->videoFilters.push_back(*mode == 0 ? "yadif" : "yadif=" + std::to_string(*mode));
        } else if (name == "hqdn3d" || name == "denoise3d") {
            std::vector<std::string> values;
            // At most four strengths are passed on and further ones are ignored. Each is checked
            // as a number but handed over as it was written.
            for (std::size_t i = 0; i < params.size() && i < 4; ++i) {
                if (!ParseNumber(params[i])) {
                    return bad;
                }
                values.push_back(params[i]);
            }
            s->videoFilters.push_back(values.empty() ? "hqdn3d" : "hqdn3d=" + Join(values, ":"));
        } else if (name == "flip") {
            s->videoFilters.push_back("vflip");
        } else if (name == "mirror") {
            s->videoFilters.push_back("hflip");
        } else {
            // An unknown filter stops the parse, so a chain is never applied with a step silently
            // missing.
            return "unknown -vf filter: " + name;
        }
    }
    return "";
}

std::string ParseAudioFilters(std::string_view text, EncodingSettings* s) {
    // As with -vf, a later -af replaces the earlier chain.
    s->audioFilters.clear();
    for (const FilterItem& filter : ReadChain(text)) {
        const std::string& name = filter.name;
        const std::vector<std::string>& params = filter.params;
        // Both audio filters use only their first parameter: "resample=44100:0:0" becomes
        // aresample=44100.
        const std::string first = params.empty() ? "" : params[0];
        const std::string bad = "bad value for -af " + name + ": " + first;
        if (name == "volume") {
            // Decibels; 0 leaves the sound alone. The soft-clip parameter has no counterpart.
            const std::optional<double> db = first.empty() ? 0.0 : ParseNumber(first);
            if (!db || *db < -200 || *db > 60) {
                return bad;
            }
            // "volume=5" becomes volume=5dB, while 0 or a missing value adds no filter at all.
            if (*db != 0) {
                s->audioFilters.push_back("volume=" + FormatNumber(*db) + "dB");
            }
        } else if (name == "resample" || name == "lavcresample") {
            const std::optional<long> rate = ParseInt(first);
            if (!rate || *rate <= 0) {
                return bad;
            }
            s->audioFilters.push_back("aresample=" + std::to_string(*rate));
        } else {
            return "unknown -af filter: " + name;
        }
    }
    return "";
}
