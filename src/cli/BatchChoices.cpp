/*
 * Turns the text of the batch options into list positions and settings for one profile.
 * ApplyBatchChoices drives it: it selects the profile, settles the stored choice with
 * SettleAsPanel, then lays the given options over it and stops at the first that does not fit.
 * Pick and Position look an option up in a list, and Refuse turns away one meant for another kind
 * of profile. Settings and choices change along the way, so after a false return some options may
 * already be in place.
 */
#include "BatchChoices.h"

#include <cctype>
#include <charconv>

#include "profiles/AdvancedChoices.h"
#include "profiles/FormatGroups.h"
#include "profiles/FormatPanel.h"
#include "profiles/SelectedProfile.h"

namespace {

// Quotes the first n entries and joins them with commas for a refusal message; with n 0 the text
// is "none".
template <typename Entries>
std::string EntriesText(const Entries& entries, int n) {
    std::string text;
    for (int i = 0; i < n; ++i) {
        text += std::string(i == 0 ? "" : ", ") + "\"" +
                std::string(entries[static_cast<std::size_t>(i)]) + "\"";
    }
    return text.empty() ? "none" : text;
}

// Position of the entry in the first n of the list, or -1 with the reason in *error.
template <typename Entries>
int Position(const Entries& entries, int n, const std::string& wanted, const char* option,
             std::string* error) {
    // Only the first n entries count, and of two equal entries the lower position wins.
    for (int i = 0; i < n; ++i) {
        if (SameTextNoCase(std::string(entries[static_cast<std::size_t>(i)]), wanted)) {
            return i;
        }
    }
    *error =
        std::string(option) + " \"" + wanted + "\" is not in the list: " + EntriesText(entries, n);
    return -1;
}

// An option not given succeeds and leaves position alone, so the settled choice stands. A miss
// leaves position alone too, which lets the caller try something else.
template <std::size_t N>
bool Pick(const TextList<N>& list, const std::optional<std::string>& wanted, const char* option,
          int32_t& position, std::string* error) {
    if (!wanted) {
        return true;
    }
    const int p = Position(list, ListLength(list), *wanted, option, error);
    if (p < 0) {
        return false;
    }
    position = p;
    return true;
}

// True means the option is absent, so a call can stand in the same condition chain as Pick.
bool Refuse(const std::optional<std::string>& given, const char* option, const char* why,
            std::string* error) {
    if (given) {
        *error = std::string(option) + " " + why;
        return false;
    }
    return true;
}

// "640x480" for a profile whose entry 1 is its Custom size.
bool PickCustomSize(const ProfileRecord& p, const std::string& text, ProfileChoice& c) {
    const std::size_t x = text.find_first_of("xX");
    if (x == std::string::npos || !ListEntry(p.video_size, 1).starts_with("Custom")) {
        return false;
    }
    int w = 0, h = 0;
    const char* begin = text.data();
    const auto rw = std::from_chars(begin, begin + x, w);
    const auto rh = std::from_chars(begin + x + 1, begin + text.size(), h);
    // from_chars stops at the first character it cannot use, so both pointers must reach the end
    // of their part: "640x480p" stops before the p and fails. "x480" has no width to read and
    // fails too. A minus sign does parse; the limits in ApplyBatchChoices turn that away.
    if (rw.ptr != begin + x || rh.ptr != begin + text.size() || rw.ec != std::errc() ||
        rh.ec != std::errc()) {
        return false;
    }
    // The choice is written only once both numbers are read, so a false return leaves it
    // unchanged.
    c.video_size = 1;
    c.custom_width = w;
    c.custom_height = h;
    return true;
}

}  // namespace

std::string ProfileGroupOf(const std::string& shortname) {
    // The first group whose prefix fits decides, so the order of kFormatGroups matters if a name
    // suits two of them.
    for (const FormatGroup& g : kFormatGroups) {
        if (HasClass(shortname, g.prefix)) {
            return std::string(g.label);
        }
    }
    return "";
}

bool SameTextNoCase(const std::string& a, const std::string& b) {
    if (a.size() != b.size()) {
        return false;
    }
    for (std::size_t i = 0; i < a.size(); ++i) {
        // std::tolower is undefined for negative values other than EOF, which bytes above 127
        // would be where char is signed.
        if (std::tolower(static_cast<unsigned char>(a[i])) !=
            std::tolower(static_cast<unsigned char>(b[i]))) {
            return false;
        }
    }
    return true;
}

int FindProfile(const ProfileTable& profiles, const std::string& name) {
    // The first pass compares the short names of the whole table, the second the full names. A
    // short name therefore wins even over an earlier profile whose full name is the same text.
    for (int pass = 0; pass < 2; ++pass) {
        for (int i = 0; i < profiles.count(); ++i) {
            const ProfileRecord& p = profiles.records[static_cast<std::size_t>(i)];
            if (SameTextNoCase(pass == 0 ? p.profile_shortname : p.name, name)) {
                return i;
            }
        }
    }
    return -1;
}

std::string ProfileListText(const ProfileTable& profiles) {
    std::string text;
    for (const ProfileRecord& p : profiles.records) {
        text +=
            p.profile_shortname + "\t" + p.name + "\t" + ProfileGroupOf(p.profile_shortname) + "\n";
    }
    return text;
}

void SettleAsPanel(const ProfileRecord& p, ProfileChoice& c) {
    // UsableListIndex is asked only about a list with entries; an empty list gives position 0.
    auto settle = [](int32_t& position, int n) {
        position = n == 0 ? 0 : UsableListIndex(position, n);
    };
    const std::string& s = p.profile_shortname;
    settle(c.video_quality, ListLength(p.video_quality));
    // Disc profiles settle the TV type, the others size and frame rate; the fields of the other
    // kind keep their stored values. A disc image profile also keeps its stored video_size.
    if (IsDiscProfile(s)) {
        settle(c.video_tvtype, ListLength(p.video_tvtype));
        if (!IsDiscImageProfile(s)) {
            c.video_size = 0;
        }
    } else {
        settle(c.video_size, ListLength(p.video_size));
        settle(c.video_frame, ListLength(p.video_frame));
    }
    settle(c.video_aspect, ListLength(p.video_aspect));
    settle(c.audio_quality, ListLength(p.audio_quality));
    c.video_letterbox = c.video_letterbox != 0 ? 1 : 0;
}

bool ApplyBatchChoices(const BatchOptions& o, const ProfileTable& profiles, AppSettings& settings,
                       ProfileChoices& choices, std::string* error) {
    // The stored choices may be fewer than the profiles. Growing the list first gives every
    // profile index an entry and keeps the existing ones.
    if (choices.size() < static_cast<std::size_t>(profiles.count())) {
        choices.resize(static_cast<std::size_t>(profiles.count()));
    }
    if (o.profile) {
        const int index = FindProfile(profiles, *o.profile);
        if (index < 0) {
            *error = "no profile is named \"" + *o.profile + "\" (see --list-profiles)";
            return false;
        }
        settings.OutputFormat = index;
    }
    // Without --profile the index is whatever the settings hold, so it can still name no profile.
    const ProfileRecord* p = profiles.at(settings.OutputFormat);
    if (p == nullptr) {
        *error = "the settings name no profile; choose one with --profile";
        return false;
    }
    ProfileChoice& c = ChosenChoice(choices, settings);
    // Settling comes before the options, so a list whose option is not given ends on a usable
    // entry while a given option has the last word.
    SettleAsPanel(*p, c);
    const std::string& s = p->profile_shortname;
    const bool disc = IsDiscProfile(s);
    // The chain stops at the first refusal, and its reason is the one left in *error.
    if (!Pick(p->video_quality, o.videoQuality, "--video-quality", c.video_quality, error) ||
        !Pick(p->audio_quality, o.audioQuality, "--audio-quality", c.audio_quality, error) ||
        !Pick(p->video_aspect, o.aspect, "--aspect", c.video_aspect, error) ||
        !Pick(p->video_codec, o.videoCodec, "--video-codec", c.video_codec, error) ||
        !Pick(p->audio_codec, o.audioCodec, "--audio-codec", c.audio_codec, error) ||
        !Pick(p->audio_sample, o.sampleRate, "--sample-rate", c.audio_sample, error)) {
        return false;
    }
    if (disc) {
        if (!Refuse(o.frameRate, "--frame-rate", "does not apply to a disc profile (--tv-type)",
                    error) ||
            !Refuse(o.size, "--size", "does not apply to a disc profile: its TV type decides",
                    error) ||
            !Pick(p->video_tvtype, o.tvType, "--tv-type", c.video_tvtype, error)) {
            return false;
        }
    } else {
        if (!Refuse(o.tvType, "--tv-type", "applies to disc profiles only", error) ||
            !Pick(p->video_frame, o.frameRate, "--frame-rate", c.video_frame, error)) {
            return false;
        }
        // An entry of the list first: "320x240" may be one.
        std::string notListed;
        // The miss goes to notListed because a Custom size may still accept the text.
        // BatchRun::Settle prints any error text that is not empty, so an accepted Custom size
        // must leave *error alone.
        if (o.size && !Pick(p->video_size, o.size, "--size", c.video_size, &notListed)) {
            if (!PickCustomSize(*p, *o.size, c)) {
                *error = notListed;
                return false;
            }
            // The Custom Resolution dialog's limits.
            const bool fits = c.custom_width >= 16 && c.custom_width <= 1920 &&
                              c.custom_height >= 16 && c.custom_height <= 1920;
            // The numbers are already in the choice at this point; the false return is what keeps
            // them from being used.
            if (!fits) {
                *error = "--size: the width and height of a Custom size lie between 16 and 1920";
                return false;
            }
        }
    }
    // Three states: not given keeps the stored value, true stores 1 and false stores 0.
    if (o.letterbox) {
        c.video_letterbox = *o.letterbox ? 1 : 0;
    }
    if (o.discLabel) {
        if (!IsDiscImageProfile(s)) {
            *error = "--disc-label applies to disc image profiles only";
            return false;
        }
        // The cut counts bytes, not characters.
        settings.DiscLabel = o.discLabel->substr(0, AppSettings::kDiscLabelChars);
    }
    if (o.volume) {
        if (IsKeepFormatProfile(s)) {
            *error = "--volume does not apply to a profile that keeps the source's format";
            return false;
        }
        // The setting stores the entry's position in kVolumeEntries. A miss returns before the
        // assignment, so -1 is never stored.
        const int v = Position(kVolumeEntries, static_cast<int>(kVolumeEntries.size()), *o.volume,
                               "--volume", error);
        if (v < 0) {
            return false;
        }
        settings.Volume = v;
    }
    if (o.dvdChapter) {
        if (!IsDvdImageProfile(s)) {
            *error = "--dvd-chapter applies to DVD image profiles only";
            return false;
        }
        const int v = Position(kChapterEntries, static_cast<int>(kChapterEntries.size()),
                               *o.dvdChapter, "--dvd-chapter", error);
        if (v < 0) {
            return false;
        }
        settings.DVDChapter = v;
    }
    return true;
}
