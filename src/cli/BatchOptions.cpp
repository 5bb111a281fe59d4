#include "BatchOptions.h"

#include <array>
#include <charconv>

namespace {

using Text = std::optional<std::string> BatchOptions::*;

struct TextOption {
    const char* name;
    Text field;
    const char* value;  // how the help names the value
    const char* help;
};

constexpr std::array<TextOption, 17> kTextOptions{{
    {"--profile", &BatchOptions::profile, "NAME",
     "output profile: its short name or full name (--list-profiles)"},
    {"--output", &BatchOptions::outputFolder, "DIR", "output folder"},
    {"--video-quality", &BatchOptions::videoQuality, "ENTRY", "Video Quality list entry"},
    {"--audio-quality", &BatchOptions::audioQuality, "ENTRY", "Audio Quality list entry"},
    {"--frame-rate", &BatchOptions::frameRate, "ENTRY", "Frame Rate list entry"},
    {"--tv-type", &BatchOptions::tvType, "ENTRY", "TV Type list entry (disc profiles)"},
    {"--size", &BatchOptions::size, "ENTRY|WxH",
     "Width/Height list entry, or WxH for the profile's Custom entry"},
    {"--aspect", &BatchOptions::aspect, "ENTRY", "Aspect Ratio list entry"},
    {"--disc-label", &BatchOptions::discLabel, "TEXT", "disc label (disc image profiles)"},
    {"--video-codec", &BatchOptions::videoCodec, "ENTRY", "Video Codec list entry"},
    {"--audio-codec", &BatchOptions::audioCodec, "ENTRY", "Audio Codec list entry"},
    {"--sample-rate", &BatchOptions::sampleRate, "ENTRY", "Sample Rate list entry"},
    {"--volume", &BatchOptions::volume, "ENTRY", "Audio Volume entry: 20% ... Original ... 300%"},
    {"--dvd-chapter", &BatchOptions::dvdChapter, "ENTRY",
     "DVD Chapter entry, e.g. \"15minutes/chapter\" (DVD image profiles)"},
    {"--subtitle", &BatchOptions::subtitleFile, "FILE", "subtitle file burned into every source"},
    {"--subtitle-charset", &BatchOptions::subtitleCharset, "ENTRY",
     "Subtitle Charset entry (default: from the locale)"},
    {"--subtitle-size", &BatchOptions::subtitleSize, "ENTRY", "Small, Normal or Big"},
}};

struct TimeOption {
    const char* name;
    std::optional<int> BatchOptions::*field;
    const char* help;
};

constexpr std::array<TimeOption, 2> kTimeOptions{{
    {"--start", &BatchOptions::startSeconds, "convert every source from this time"},
    {"--end", &BatchOptions::endSeconds, "... up to this time (cut to the source's length)"},
}};

bool ReadNumber(std::string_view text, int& value) {
    if (text.empty()) {
        return false;
    }
    const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
    return ec == std::errc() && end == text.data() + text.size() && value >= 0;
}

}  // namespace

int ParseTimeArgument(const std::string& text) {
    int total = 0;
    std::size_t start = 0;
    int fields = 0;
    while (true) {
        const std::size_t colon = text.find(':', start);
        const std::string_view part = std::string_view(text).substr(
            start, colon == std::string::npos ? std::string::npos : colon - start);
        int n = 0;
        // Minutes and seconds after the first field stay below 60.
        if (!ReadNumber(part, n) || (fields > 0 && (n >= 60 || part.size() != 2)) || ++fields > 3 ||
            total > (1 << 30) / 60) {
            return -1;
        }
        total = total * 60 + n;
        if (colon == std::string::npos) {
            return total;
        }
        start = colon + 1;
    }
}

bool IsConsoleCommand(const std::vector<std::string>& args) {
    for (const std::string& a : args) {
        if (a == "--") {
            return false;
        }
        if (a == "--batch" || a == "--list-profiles") {
            return true;
        }
    }
    return false;
}

BatchParse ParseBatchOptions(const std::vector<std::string>& args) {
    BatchParse r;
    BatchOptions& o = r.options;
    bool batch = false, list = false, help = false, optionsOver = false;
    auto fail = [&r](std::string text) {
        r.ok = false;
        r.error = std::move(text);
        return r;
    };
    for (std::size_t i = 0; i < args.size(); ++i) {
        const std::string& a = args[i];
        if (optionsOver || a.size() < 2 || a.compare(0, 2, "--") != 0) {
            if (a.size() > 1 && a[0] == '-' && !optionsOver) {
                return fail("unknown option " + a);
            }
            o.files.push_back(a);
            continue;
        }
        if (a == "--") {
            optionsOver = true;
            continue;
        }
        const std::size_t eq = a.find('=');
        const std::string name = a.substr(0, eq);
        std::optional<std::string> inlineValue;
        if (eq != std::string::npos) {
            inlineValue = a.substr(eq + 1);
        }
        auto value = [&](std::string& out) {
            if (inlineValue) {
                out = *inlineValue;
                return true;
            }
            if (i + 1 >= args.size()) {
                return false;
            }
            out = args[++i];
            return true;
        };
        bool flag = true;
        if (name == "--batch") {
            batch = true;
        } else if (name == "--list-profiles") {
            list = true;
        } else if (name == "--help") {
            help = true;
        } else if (name == "--letterbox") {
            o.letterbox = true;
        } else if (name == "--no-letterbox") {
            o.letterbox = false;
        } else {
            flag = false;
        }
        if (flag) {
            if (inlineValue) {
                return fail(name + " takes no value");
            }
            continue;
        }
        bool known = false;
        for (const TextOption& t : kTextOptions) {
            if (name == t.name) {
                std::string v;
                if (!value(v)) {
                    return fail(name + " needs a value");
                }
                o.*t.field = v;
                known = true;
            }
        }
        for (const TimeOption& t : kTimeOptions) {
            if (name == t.name) {
                std::string v;
                if (!value(v)) {
                    return fail(name + " needs a value");
                }
                const int seconds = ParseTimeArgument(v);
                if (seconds < 0) {
                    return fail(name + " needs a time as SECONDS, MM:SS or HH:MM:SS, not \"" + v +
                                "\"");
                }
                o.*t.field = seconds;
                known = true;
            }
        }
        if (!known) {
            return fail("unknown option " + name);
        }
    }
    if (help) {
        o.mode = BatchOptions::Mode::Help;
    } else if (list) {
        if (batch || !o.files.empty()) {
            return fail("--list-profiles takes no source files and no --batch");
        }
        o.mode = BatchOptions::Mode::ListProfiles;
    } else if (!batch) {
        return fail("--batch is missing");
    } else if (o.files.empty()) {
        return fail("no source files given");
    }
    if (o.startSeconds && o.endSeconds && *o.startSeconds >= *o.endSeconds) {
        return fail("--start must lie before --end");
    }
    r.ok = true;
    return r;
}

std::string BatchUsageText(const std::string& program) {
    std::string text = "Usage: " + program +
                       " --batch [OPTION...] FILE...\n"
                       "       " +
                       program +
                       " --list-profiles\n"
                       "Converts the source files without the window, as Convert (or Join) "
                       "would.\nChoices left out keep the values of the settings file; none is "
                       "saved.\n\n";
    auto line = [&text](std::string left, const char* help) {
        left.resize(std::max<std::size_t>(left.size() + 2, 30), ' ');
        text += "  " + left + help + "\n";
    };
    for (const TextOption& t : kTextOptions) {
        line(std::string(t.name) + " " + t.value, t.help);
    }
    line("--letterbox, --no-letterbox", "add letter box to keep aspect ratio, or not");
    for (const TimeOption& t : kTimeOptions) {
        line(std::string(t.name) + " TIME", t.help);
    }
    line("--list-profiles", "print the profiles: short name, full name, group");
    line("--help", "print this text");
    text +=
        "\nQuestions the window would ask are answered No (Cancel). Ctrl+C stops the run.\n"
        "Exit status: 0 every file succeeded, 1 a file failed or was refused, 2 bad usage,\n"
        "130 stopped by Ctrl+C.\n";
    return text;
}
