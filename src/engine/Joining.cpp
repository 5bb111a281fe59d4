/*
 * Checks whether the checked videos can be joined and picks the options for the join run. Both
 * functions branch on the profile's short name: only keep-format profiles have their sources
 * compared, and only AVI ones get a fixed copy command.
 */
#include "Joining.h"

#include <strings.h>

#include <cmath>

#include "app/Prompter.h"
#include "engine/CommandLine.h"
#include "engine/ConversionBatch.h"
#include "profiles/SelectedProfile.h"

namespace {

bool SameNoCase(const std::string& a, const std::string& b) {
    return a.size() == b.size() && ::strncasecmp(a.c_str(), b.c_str(), a.size()) == 0;
}

}  // namespace

int CheckJoinCompatibility(const ProfileRecord& profile, BatchWindow& window, Prompter& prompter,
                           const std::string& title) {
    if (!IsKeepFormatProfile(profile.profile_shortname)) {
        return 1;
    }
    // Stays null until a checked row is found, so a batch with no checked item, or just one,
    // passes.
    const SourceItem* previous = nullptr;
    for (int row = 0; row < window.RowCount(); ++row) {
        const SourceItem* item = window.Item(row);
        if (!window.IsChecked(row) || item == nullptr) {
            continue;
        }
        // Compares neighbours among the checked rows; skipped rows do not count. The frame rate
        // tolerance lets 29.97 and 29.9701 join, but keeps 23.976 and 24 apart (difference 0.024).
        if (previous != nullptr &&
            (item->width != previous->width || item->height != previous->height ||
             item->sampleRate != previous->sampleRate || item->channels != previous->channels ||
             std::fabs(item->frameRate - previous->frameRate) > 0.01 ||
             !SameNoCase(item->audioCodec, previous->audioCodec) ||
             !SameNoCase(item->videoCodec, previous->videoCodec))) {
            prompter.Show(kJoinIncompatible, title, Prompter::Buttons::Ok, Prompter::Icon::None);
            return 0;
        }
        previous = item;
    }
    return 1;
}

std::string JoinOptions(const ProfileRecord& profile, const ProfileChoice& choice,
                        const std::string& outputExtension) {
    const SelectedProfile selected(profile, choice);
    const std::string& s = profile.profile_shortname;
    if (IsKeepFormatProfile(s)) {
        return OutputFormatOption(profile.command1, outputExtension);
    }
    if (IsAviProfile(s)) {
        // The video is copied either way, so the choice changes only the FourCC tag written to the
        // AVI, not the coded frames.
        return selected.secondCodec ? "-oac copy -ovc copy -idx -noodml -ffourcc XVID"
                                    : "-oac copy -ovc copy -idx -noodml -ffourcc DX50";
    }
    return profile.joincmd;
}
