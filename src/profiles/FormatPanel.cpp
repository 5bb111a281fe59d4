/*
 * Translates between profile indices and positions in the Output Format list, which shows only
 * visible profiles, and checks disc labels. Both directions count with the same Visible test, so
 * they agree on which profiles have a position.
 */
#include "FormatPanel.h"

#include "platform/PathUtils.h"
#include "text/TextFormat.h"

namespace {
// A profile without a choice counts as hidden, and so does any showprofile value other than 1.
bool Visible(const ProfileChoices& choices, int i) {
    return i >= 0 && static_cast<std::size_t>(i) < choices.size() &&
           choices[static_cast<std::size_t>(i)].showprofile == 1;
}
}  // namespace

int ComboPosToProfile(const ProfileChoices& choices, int profileCount, int position) {
    if (position < 0) {
        return -1;
    }
    int seen = 0;
    for (int i = 0; i < profileCount; ++i) {
        // The count advances only on visible profiles, because && skips seen++ for hidden ones.
        // With profiles shown, hidden, shown, position 1 gives profile 2.
        if (Visible(choices, i) && seen++ == position) {
            return i;
        }
    }
    return -1;
}

int VisibleProfileCount(const ProfileChoices& choices, int profileCount) {
    int n = 0;
    for (int i = 0; i < profileCount; ++i) {
        n += Visible(choices, i) ? 1 : 0;
    }
    return n;
}

int ProfileToComboPos(const ProfileChoices& choices, int profileCount, int outputFormat) {
    if (outputFormat < 0 || outputFormat >= profileCount) {
        return 0;
    }
    int hidden = 0;
    // The selection itself is counted too. With shown, hidden, shown, profile 2 gives 2 - 1 = 1,
    // and the hidden profile 1 gives 1 - 1 = 0.
    for (int i = 0; i <= outputFormat; ++i) {
        hidden += Visible(choices, i) ? 0 : 1;
    }
    // A hidden selection lands on the visible profile before it, or on the first.
    const int position = outputFormat - hidden;
    return position >= 0 && position < VisibleProfileCount(choices, profileCount) ? position : 0;
}

std::string ToggleEntryText(const ProfileChoices& choices, int profileCount) {
    if (profileCount <= 6) {
        return {};
    }
    return VisibleProfileCount(choices, profileCount) == profileCount ? "Hide Output Formats..."
                                                                      : "More Output Formats...";
}

int UsableListIndex(int index, int listLength) {
    return index >= 0 && index < listLength ? index : 0;
}

int CheckDiscLabel(const std::string& label) {
    if (label.empty()) {
        return 1;
    }
    if (label.find_first_of("\"*/:<>?\\|'&;#") != std::string::npos) {
        return 2;
    }
    return HoldsControlCharacter(label) ? 3 : 0;
}
