#pragma once

#include <array>
#include <string_view>
#include <vector>

#include "AppSettings.h"
#include "ProfileTable.h"

// A device group of the Show/Hide Output Formats tree: its label and the text its profiles'
// short names contain.
struct FormatGroup {
    std::string_view label;   // at most 31 characters
    std::string_view prefix;  // at most 15 characters
};

inline constexpr std::array<FormatGroup, 13> kFormatGroups{{
    {"Generic", "generic-"},
    {"VCD SVCD DVD", "disc-"},
    {"Apple", "apple-"},
    {"Sony", "sony-"},
    {"BlackBerry", "blackberry-"},
    {"Archos", "archos-"},
    {"Creative", "creative-"},
    {"iRiver", "iriver-"},
    {"Nokia", "nokia-"},
    {"Motorola", "motorola-"},
    {"Sony Ericsson", "sonyericsson-"},
    {"Palm", "palm-"},
    {"MicroSoft", "microsoft-"},
}};

// The check boxes of the tree: every group of kFormatGroups in order, each with the profiles
// whose short name contains its prefix, in table order. A profile in no group is not here.
class FormatTree {
public:
    struct Leaf {
        int profile;
        bool checked;
    };
    struct Group {
        std::string_view label;
        bool checked;
        std::vector<Leaf> leaves;
    };
    // What OK hands back.
    struct Outcome {
        bool selectedVisible;  // the profile named by OutputFormat is still shown
        int firstChecked;      // profile of the first checked leaf in tree order
    };

    FormatTree(const ProfileTable& profiles, const ProfileChoices& choices);

    const std::vector<Group>& groups() const { return groups_; }

    // A mouse click on a box: the box flips and the rest of its group follows.
    void ClickGroup(int group);
    void ClickLeaf(int group, int leaf);
    // A keyboard flip: only the box itself.
    void FlipGroup(int group);
    void FlipLeaf(int group, int leaf);

    int CheckedLeafCount() const;
    // -1 when no leaf is checked.
    int FirstCheckedProfile() const;

    // Writes every leaf's state into its profile's showprofile. With no leaf checked nothing is
    // written and {false, -1} comes back.
    Outcome Apply(ProfileChoices& choices, int outputFormat) const;

private:
    Group* GroupAt(int group);
    std::vector<Group> groups_;
};
