/*
 * Holds the Show/Hide Output Formats check boxes as a working copy of the profiles' showprofile
 * values. The constructor sorts the profiles into groups, clicks and flips change only this copy,
 * and Apply writes it back to the choices. Leaves carry profile indices, so the choices given to
 * Apply must belong to the same profile table.
 */
#include "FormatGroups.h"

FormatTree::FormatTree(const ProfileTable& profiles, const ProfileChoices& choices) {
    for (const FormatGroup& fg : kFormatGroups) {
        // A group starts checked and loses the check with its first hidden leaf, so a group
        // without profiles stays checked.
        Group g{fg.label, true, {}};
        for (int i = 0; i < profiles.count(); ++i) {
            // The hyphen at the end of a prefix keeps similar names apart: "sony-" is not found in
            // a name that starts with "sonyericsson-".
            if (!HasClass(profiles.at(i)->profile_shortname, fg.prefix)) {
                continue;
            }
            const auto slot = static_cast<std::size_t>(i);
            // A profile without a choice of its own counts as shown, like a fresh choice.
            const bool shown = slot >= choices.size() || choices[slot].showprofile != 0;
            g.leaves.push_back({i, shown});
            g.checked = g.checked && shown;
        }
        groups_.push_back(std::move(g));
    }
}

FormatTree::Group* FormatTree::GroupAt(int group) {
    return group >= 0 && group < static_cast<int>(groups_.size())
               ? &groups_[static_cast<std::size_t>(group)]
               : nullptr;
}

void FormatTree::ClickGroup(int group) {
    if (Group* g = GroupAt(group)) {
        g->checked = !g->checked;
        for (Leaf& l : g->leaves) {
            l.checked = g->checked;
        }
    }
}

void FormatTree::ClickLeaf(int group, int leaf) {
    Group* g = GroupAt(group);
    if (g == nullptr || leaf < 0 || leaf >= static_cast<int>(g->leaves.size())) {
        return;
    }
    Leaf& clicked = g->leaves[static_cast<std::size_t>(leaf)];
    clicked.checked = !clicked.checked;
    bool all = clicked.checked;
    for (const Leaf& l : g->leaves) {
        all = all && l.checked;
    }
    // The group box is checked exactly when all its leaves are: unchecking one of three clears it,
    // and checking that one again sets it.
    g->checked = all;
}

void FormatTree::FlipGroup(int group) {
    if (Group* g = GroupAt(group)) {
        g->checked = !g->checked;
    }
}

// Unlike ClickLeaf, this leaves the group box alone, so the two may disagree afterwards. Apply
// reads the leaves only, never a group's box.
void FormatTree::FlipLeaf(int group, int leaf) {
    Group* g = GroupAt(group);
    if (g != nullptr && leaf >= 0 && leaf < static_cast<int>(g->leaves.size())) {
        Leaf& l = g->leaves[static_cast<std::size_t>(leaf)];
        l.checked = !l.checked;
    }
}

int FormatTree::CheckedLeafCount() const {
    int n = 0;
    for (const Group& g : groups_) {
        for (const Leaf& l : g.leaves) {
            n += l.checked ? 1 : 0;
        }
    }
    return n;
}

int FormatTree::FirstCheckedProfile() const {
    for (const Group& g : groups_) {
        for (const Leaf& l : g.leaves) {
            if (l.checked) {
                return l.profile;
            }
        }
    }
    return -1;
}

FormatTree::Outcome FormatTree::Apply(ProfileChoices& choices, int outputFormat) const {
    const int first = FirstCheckedProfile();
    // Leaving before the first write keeps at least one format visible: the choices stay as they
    // were when everything is unchecked.
    if (first < 0) {
        return {false, -1};
    }
    // These writes must come before the visibility test below, which reads the new showprofile
    // values. Leaves beyond the end of choices are skipped, and profiles in no group keep their
    // value.
    for (const Group& g : groups_) {
        for (const Leaf& l : g.leaves) {
            const auto slot = static_cast<std::size_t>(l.profile);
            if (slot < choices.size()) {
                choices[slot].showprofile = l.checked ? 1 : 0;
            }
        }
    }
    // A selection that names no profile counts as hidden, so the caller moves it to a real one.
    const bool visible = outputFormat >= 0 &&
                         static_cast<std::size_t>(outputFormat) < choices.size() &&
                         choices[static_cast<std::size_t>(outputFormat)].showprofile != 0;
    return {visible, first};
}
