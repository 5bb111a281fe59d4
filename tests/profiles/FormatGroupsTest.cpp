/*
 * Tests the tree of format groups from building to applying. A FormatTree is built from a profile
 * table and the stored choices; clicks and flips change its check marks, and Apply writes them
 * back as showprofile values. Leaves refer to profiles by table index, while groups have a fixed
 * order of their own, so table order and tree order can differ. The helpers build small tables and
 * read the tree back in a form that is easy to compare.
 */
#include "profiles/FormatGroups.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// The position of a short name becomes the profile's index in the tree. records and names are
// filled together, so they stay parallel.
ProfileTable Table(const std::vector<std::string>& shortnames) {
    ProfileTable t;
    for (const std::string& s : shortnames) {
        ProfileRecord r;
        r.name = "Profile " + s;
        r.profile_shortname = s;
        t.records.push_back(r);
        t.names.push_back(r.name);
    }
    return t;
}

// Entry i belongs to profile i of the table, so the list passed here should be as long as the one
// given to Table.
ProfileChoices Shown(const std::vector<int>& showprofile) {
    ProfileChoices c(showprofile.size());
    for (std::size_t i = 0; i < showprofile.size(); ++i) {
        c[i].showprofile = showprofile[i];
    }
    return c;
}

// The labels of the groups holding the profile.
std::vector<std::string> GroupsOf(const FormatTree& tree, int profile) {
    // A profile can sit in several groups, so the search does not stop at the first hit, and the
    // labels come out in tree order.
    std::vector<std::string> out;
    for (const auto& g : tree.groups()) {
        for (const auto& l : g.leaves) {
            if (l.profile == profile) {
                out.emplace_back(g.label);
            }
        }
    }
    return out;
}

std::vector<bool> Leaves(const FormatTree& tree, int group) {
    std::vector<bool> out;
    for (const auto& l : tree.groups()[static_cast<std::size_t>(group)].leaves) {
        out.push_back(l.checked);
    }
    return out;
}

}  // namespace

TEST(FormatGroups, EachProfileGoesToTheGroupsWhosePrefixItsShortNameContains) {
    struct Case {
        std::string shortname;
        std::vector<std::string> groups;
    };
    // A brand word without its hyphen is not enough: "sonyericsson-k800" stays out of Sony. In the
    // last case Generic comes before Apple, because the order is that of the groups and not of the
    // words in the name.
    const std::vector<Case> cases = {
        {"sonyericsson-k800", {"Sony Ericsson"}},
        {"sony-psp", {"Sony"}},
        {"generic-avi", {"Generic"}},
        {"disc-dvdimg", {"VCD SVCD DVD"}},
        {"microsoft-zune", {"MicroSoft"}},
        {"my-generic-mp4", {"Generic"}},  // anywhere in the short name
        {"Generic-avi", {}},              // case counts
        {"phone-3gp", {}},
        {"apple-generic-ipod", {"Generic", "Apple"}},
    };
    std::vector<std::string> names;
    for (const Case& c : cases) {
        names.push_back(c.shortname);
    }
    // One tree holds all the cases, so the index of a case is also its profile index.
    const FormatTree tree(Table(names), Shown(std::vector<int>(cases.size(), 1)));
    for (std::size_t i = 0; i < cases.size(); ++i) {
        EXPECT_EQ(GroupsOf(tree, static_cast<int>(i)), cases[i].groups) << cases[i].shortname;
    }
}

TEST(FormatGroups, AnEmptyTableGivesThirteenCheckedGroupsAndNothingToApply) {
    const FormatTree tree(ProfileTable{}, ProfileChoices{});
    ASSERT_EQ(tree.groups().size(), 13u);
    for (std::size_t g = 0; g < kFormatGroups.size(); ++g) {
        EXPECT_EQ(tree.groups()[g].label, kFormatGroups[g].label);
        // A group without leaves has none that is hidden, so it starts checked.
        EXPECT_TRUE(tree.groups()[g].checked);
        EXPECT_TRUE(tree.groups()[g].leaves.empty());
    }
    EXPECT_EQ(tree.CheckedLeafCount(), 0);
    ProfileChoices none;
    EXPECT_EQ(tree.Apply(none, 0).firstChecked, -1);
}

TEST(FormatGroups, AGroupStartsCheckedOnlyWhenEveryLeafIsShown) {
    // Group 0 gets the values 1 and 0 and starts unchecked; group 2 gets 1 and group 3 gets 7, so
    // both start checked.
    const FormatTree tree(Table({"generic-a", "generic-b", "apple-a", "sony-a"}),
                          Shown({1, 0, 1, 7}));
    EXPECT_FALSE(tree.groups()[0].checked);
    EXPECT_EQ(Leaves(tree, 0), (std::vector<bool>{true, false}));
    EXPECT_TRUE(tree.groups()[2].checked);
    EXPECT_TRUE(tree.groups()[3].checked);  // any value but 0 is shown
}

TEST(FormatGroups, MouseClicksPullTheGroupAlongKeyboardFlipsDoNot) {
    const FormatTree start(Table({"generic-a", "generic-b", "generic-c"}), Shown({1, 1, 1}));
    struct Step {
        char kind;  // 'G' click group, 'L' click leaf, 'g' flip group, 'l' flip leaf
        int leaf;
        bool group;
        std::vector<bool> leaves;
    };
    // The steps run on one tree, so each expected state builds on the one before. After the first
    // 'g' the group is checked while leaf 1 is not: a flip may leave the two out of step. The next
    // 'G' turns that checked group off and takes all the leaves with it.
    const std::vector<Step> steps = {
        {'G', 0, false, {false, false, false}},  // a group click sets every leaf
        {'L', 0, false, {true, false, false}},
        {'L', 1, false, {true, true, false}},
        {'L', 2, true, {true, true, true}},  // the last unchecked leaf checks the group
        {'L', 1, false, {true, false, true}},
        {'g', 0, true, {true, false, true}},  // the keyboard: only the group itself
        {'l', 1, true, {true, true, true}},
        {'l', 0, true, {false, true, true}},
        {'G', 0, false, {false, false, false}},
        {'G', 0, true, {true, true, true}},
    };
    FormatTree tree = start;
    for (std::size_t i = 0; i < steps.size(); ++i) {
        const Step& s = steps[i];
        switch (s.kind) {
            case 'G':
                tree.ClickGroup(0);
                break;
            case 'L':
                tree.ClickLeaf(0, s.leaf);
                break;
            case 'g':
                tree.FlipGroup(0);
                break;
            default:
                tree.FlipLeaf(0, s.leaf);
        }
        // Group and leaves are compared after every step, so a side effect shows at the step that
        // caused it.
        EXPECT_EQ(tree.groups()[0].checked, s.group) << "step " << i;
        EXPECT_EQ(Leaves(tree, 0), s.leaves) << "step " << i;
    }
}

TEST(FormatGroups, CheckingALeafWithAnotherUncheckedLeavesTheGroupUnchecked) {
    // Both leaves start hidden. The click checks leaf 0, but leaf 1 is still unchecked and holds
    // the group back.
    FormatTree tree(Table({"nokia-a", "nokia-b"}), Shown({0, 0}));
    tree.ClickLeaf(8, 0);
    EXPECT_FALSE(tree.groups()[8].checked);
    // A group of one leaf follows it both ways.
    FormatTree single(Table({"palm-a"}), Shown({1}));
    single.ClickLeaf(11, 0);
    EXPECT_FALSE(single.groups()[11].checked);
    single.ClickLeaf(11, 0);
    EXPECT_TRUE(single.groups()[11].checked);
}

TEST(FormatGroups, ApplyWritesEveryLeafAndReportsInTreeOrder) {
    // Table order differs from tree order: Generic comes before Apple.
    const ProfileTable table = Table({"apple-a", "phone-x", "generic-a", "generic-b"});
    FormatTree tree(table, Shown({1, 0, 1, 1}));
    tree.ClickLeaf(0, 0);  // hides generic-a
    // The tree was built from a separate temporary, so this list still says 1 for generic-a until
    // Apply writes to it.
    ProfileChoices choices = Shown({1, 0, 1, 1});
    // A field that Apply has no business with; it must come through unchanged.
    choices[1].video_codec = 3;

    // The second argument is the table index of the selected profile, here generic-a, which was
    // just hidden. firstChecked is a table index too: apple-a at 0 is also checked, but the
    // Generic group comes first in the tree.
    const FormatTree::Outcome hidden = tree.Apply(choices, 2);
    EXPECT_FALSE(hidden.selectedVisible);
    EXPECT_EQ(hidden.firstChecked, 3);  // generic-b, the first checked leaf
    EXPECT_EQ(choices[0].showprofile, 1);
    EXPECT_EQ(choices[1].showprofile, 0);  // in no group: kept as it was
    EXPECT_EQ(choices[1].video_codec, 3);
    EXPECT_EQ(choices[2].showprofile, 0);
    EXPECT_EQ(choices[3].showprofile, 1);

    const FormatTree::Outcome shown = tree.Apply(choices, 0);
    EXPECT_TRUE(shown.selectedVisible);
    // 40 is beyond the four profiles and simply counts as not visible.
    EXPECT_FALSE(tree.Apply(choices, 40).selectedVisible);
}

TEST(FormatGroups, ApplyWithNoLeafCheckedWritesNothing) {
    FormatTree tree(Table({"generic-a", "apple-a"}), Shown({1, 1}));
    // Both groups start checked, so one click each clears all their leaves.
    tree.ClickGroup(0);
    tree.ClickGroup(2);
    EXPECT_EQ(tree.CheckedLeafCount(), 0);
    ProfileChoices choices = Shown({1, 1});
    // The -1 goes with untouched choices: a tree with nothing checked never hides every profile.
    EXPECT_EQ(tree.Apply(choices, 0).firstChecked, -1);
    EXPECT_EQ(choices[0].showprofile, 1);
    EXPECT_EQ(choices[1].showprofile, 1);
}
