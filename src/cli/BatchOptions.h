#pragma once

#include <optional>
#include <string>
#include <vector>

// What the command line asks of a run without the window. Every choice left out keeps the value
// of the settings file; none of them is saved.
struct BatchOptions {
    enum class Mode { Batch, ListProfiles, Help };

    Mode mode = Mode::Batch;
    std::optional<std::string> profile;       // full name or short name
    std::optional<std::string> outputFolder;  // as typed
    std::vector<std::string> files;           // as typed, in order

    // Entries of the profile's lists, as the window's lists show them (compared without case).
    std::optional<std::string> videoQuality, audioQuality, frameRate, tvType, size, aspect;
    std::optional<bool> letterbox;
    std::optional<std::string> discLabel;
    // The Advanced Settings lists.
    std::optional<std::string> videoCodec, audioCodec, sampleRate, volume, dvdChapter;
    // Given to every source file.
    std::optional<std::string> subtitleFile, subtitleCharset, subtitleSize;
    std::optional<int> startSeconds, endSeconds;
};

struct BatchParse {
    bool ok = false;
    BatchOptions options;
    std::string error;  // when !ok: one line saying what is wrong
};

// The arguments after the program's name. "--name value" and "--name=value" are both read; "--"
// ends the options.
BatchParse ParseBatchOptions(const std::vector<std::string>& args);

// True when the arguments ask for a run without the window.
bool IsConsoleCommand(const std::vector<std::string>& args);

// "90", "1:30" or "01:02:03": seconds, or -1 when the text is none of these.
int ParseTimeArgument(const std::string& text);

std::string BatchUsageText(const std::string& program);
