/*
 * Drives a masked edit field without a window: a mask string is parsed into positions, and data,
 * typed characters, keys and clicks then change the text, caret and selection. A position is
 * either a literal, such as the colon, or an input with the set of characters it takes. Most cases
 * start from a time mask whose text is eight characters long, with colons at 2 and 5. Data passed
 * in and out holds the input characters alone, without the literals.
 */
#include "controls/MaskedEditModel.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using Model = MaskedEditModel;
using Key = Model::Key;
constexpr const char* kTime = "[0-5][0-9]:[0-5][0-9]:[0-5][0-9]";

// Gives a fresh model with the time mask, blank unless data is passed.
Model Time(const std::string& data = "") {
    Model m;
    EXPECT_TRUE(m.Init(kTime, data));
    return m;
}

void TypeAll(Model& m, const std::string& keys) {
    for (char c : keys) {
        m.Type(c);
    }
}

TEST(MaskedEditModel, TimeMaskHasSixInputsAndTwoColons) {
    Model m = Time();
    // Each entry pairs the characters a position takes with a flag that is true for a literal.
    const std::vector<Model::Position> want = {
        {"012345", false},     {"0123456789", false}, {":", true},       {"012345", false},
        {"0123456789", false}, {":", true},           {"012345", false}, {"0123456789", false},
    };
    EXPECT_EQ(m.positions(), want);
    EXPECT_EQ(m.FirstInput(), 0);
    // One past the last input, which is also where the caret rests once the field is full.
    EXPECT_EQ(m.InputEnd(), 8);
    // The flag gives the direction: from the colon at 2 forward to 3, from the colon at 5 back to
    // 4. Forward from the end there is nothing, hence -1.
    EXPECT_EQ(m.FindInputPosition(2, true), 3);
    EXPECT_EQ(m.FindInputPosition(5, false), 4);
    EXPECT_EQ(m.FindInputPosition(8, true), -1);
}

TEST(MaskedEditModel, SetValidCharsReadsRangesAndEscapes) {
    struct Case {
        const char* mask;
        std::vector<Model::Position> positions;
    };
    // Inside brackets a dash makes a range unless a backslash precedes it, so the mask [\--/] runs
    // from - to / and takes the three characters - . and /. Outside brackets dash and backslash
    // are ordinary literals. An empty set still uses up a position, one that accepts nothing.
    const std::vector<Case> cases = {
        {"[a-c]", {{"abc", false}}},
        {"[xa-c]", {{"xabc", false}}},
        {"[a-cx]", {{"abcx", false}}},
        {"[c-a]", {{"", false}}},  // a backward run adds nothing and takes its start back
        {"[\\-]", {{"-", false}}},
        {"[\\\\]", {{"\\", false}}},
        {"[a\\-z]", {{"a-z", false}}},
        {"[\\--/]", {{"-./", false}}},
        {"[]", {{"", false}}},
        {"a-\\b", {{"a", true}, {"-", true}, {"\\", true}, {"b", true}}},
        {"", {}},
    };
    for (const Case& c : cases) {
        Model m;
        EXPECT_TRUE(m.SetValidChars(c.mask)) << c.mask;
        EXPECT_EQ(m.positions(), c.positions) << c.mask;
        EXPECT_EQ(m.count(), static_cast<int>(c.positions.size())) << c.mask;
    }
}

TEST(MaskedEditModel, SetValidCharsRefusesBrokenSets) {
    // In turn: a range without a start, a range without an end, two sets that are never closed,
    // and a backslash with nothing after it.
    for (const char* mask : {"[-0]", "[0-]", "[0-", "[ab", "[a\\"}) {
        Model m;
        // A good mask goes in first, so that a count of 0 afterwards shows that the failed call
        // drops the old positions.
        ASSERT_TRUE(m.SetValidChars("[0-9]"));
        EXPECT_FALSE(m.SetValidChars(mask)) << mask;
        EXPECT_EQ(m.count(), 0) << mask;
    }
}

TEST(MaskedEditModel, MaskMayFillThePositionTableButNotMore) {
    Model m;
    EXPECT_TRUE(m.SetValidChars(std::string(Model::kMaxPositions, 'x')));
    EXPECT_EQ(m.count(), Model::kMaxPositions);
    EXPECT_FALSE(m.SetValidChars(std::string(Model::kMaxPositions + 1, 'x')));
    std::string sets;
    // The loop runs one time more than the table has places, and each [0] needs one place, so sets
    // meet the same limit as literals.
    for (int i = 0; i <= Model::kMaxPositions; ++i) {
        sets += "[0]";
    }
    EXPECT_FALSE(m.SetValidChars(sets));
}

TEST(MaskedEditModel, BadMasksFailInitWithTheirText) {
    struct Case {
        const char* mask;
        const char* text;
    };
    // The error text tells two kinds of failure apart: the first mask has paired brackets but a
    // range without a start, while the brackets of the other three do not pair up.
    for (const Case& c : {Case{"[-0]", "SetValidChars failed."}, Case{"[0-9", "Init failed."},
                          Case{"[[0]]", "Init failed."}, Case{"0]9[", "Init failed."}}) {
        // The model starts with data, so anything left over after the failed Init would show in
        // GetData.
        Model m = Time("123456");
        EXPECT_FALSE(m.Init(c.mask, "123456")) << c.mask;
        EXPECT_EQ(m.text(), c.text) << c.mask;
        EXPECT_FALSE(m.enabled()) << c.mask;
        EXPECT_EQ(m.GetData(), "") << c.mask;
        // A good mask afterwards brings the edit back.
        EXPECT_TRUE(m.Init(kTime, "000130")) << c.mask;
        EXPECT_TRUE(m.enabled());
        EXPECT_EQ(m.text(), "00:01:30");
    }
}

TEST(MaskedEditModel, DataShowsThroughTheMask) {
    struct Case {
        const char* data;
        const char* text;
        const char* back;
    };
    // Each character of the data uses up one input, whether it fits or not: in 0172 the 7 is
    // refused by the tens of minutes and the 2 goes to the units. GetData skips blanks without
    // marking them, so 12:_4:56 gives 12456, and setting that again would yield 12:45:6_.
    for (const Case& c : {Case{"000130", "00:01:30", "000130"},
                          // The refused a is used up, not pushed to the next position.
                          Case{"12a456", "12:_4:56", "12456"}, Case{"", "__:__:__", ""},
                          Case{"0172", "01:_2:__", "012"}, Case{"9", "__:__:__", ""},
                          Case{"5959590", "59:59:59", "595959"}}) {
        Model m = Time();
        m.SetData(c.data);
        EXPECT_EQ(m.text(), c.text) << c.data;
        EXPECT_EQ(m.GetData(), c.back) << c.data;
    }
}

TEST(MaskedEditModel, TypingFollowsTheMaskAndSkipsLiterals) {
    Model m = Time();
    EXPECT_EQ(m.caret(), 0);
    TypeAll(m, "12");
    // The second digit fills position 1 and the caret jumps over the colon to 3.
    EXPECT_EQ(m.caret(), 3);
    m.Type('7');  // the tens of minutes take 0 to 5 only
    EXPECT_EQ(m.text(), "12:__:__");
    EXPECT_EQ(m.caret(), 3);
    // Neither x nor the typed colon fits position 3, so the caret waits there until the 5 is
    // taken.
    TypeAll(m, "x:5");
    m.Type('7');  // the units take any digit
    EXPECT_EQ(m.text(), "12:57:__");
    // Two inputs are left, so 3 and 4 fill them and 5 and 6 are dropped.
    TypeAll(m, "3456");
    EXPECT_EQ(m.text(), "12:57:34");
    EXPECT_EQ(m.caret(), 8);
    EXPECT_EQ(m.GetData(), "125734");
    m.Type('\t');
    EXPECT_EQ(m.text(), "12:57:34");
}

TEST(MaskedEditModel, SeventhDigitIsDropped) {
    Model m = Time();
    TypeAll(m, "1234567");
    EXPECT_EQ(m.text(), "12:34:56");
    EXPECT_EQ(m.caret(), 8);
    EXPECT_EQ(m.GetData(), "123456");
}

TEST(MaskedEditModel, BackspaceClearsTheInputBeforeTheCaret) {
    Model m = Time();
    m.Type('\b');
    EXPECT_EQ(m.text(), "__:__:__");
    EXPECT_EQ(m.caret(), 0);
    TypeAll(m, "123");
    EXPECT_EQ(m.caret(), 4);
    m.Type('\b');
    EXPECT_EQ(m.text(), "12:__:__");
    // The caret now stands just after a colon, so the next backspace has to pass over it to reach
    // the digit at 1.
    EXPECT_EQ(m.caret(), 3);
    m.Type('\b');  // over the colon
    EXPECT_EQ(m.text(), "1_:__:__");
    EXPECT_EQ(m.caret(), 1);
}

TEST(MaskedEditModel, TypingOverASelectionResetsItFirst) {
    struct Case {
        int start, end;
        char typed;
        const char* text;
        int caret;
    };
    // In the second case positions 3 and 4 are cleared, the colon at 2 stays, and the 4 lands on
    // the first input from there, which is 3. The last case has an empty selection, so the 5
    // simply replaces the digit at the caret.
    for (const Case& c : {Case{0, 8, '4', "4_:__:__", 1}, Case{2, 5, '4', "12:4_:56", 4},
                          // A refused character still clears the selection.
                          Case{0, 8, 'x', "__:__:__", 0}, Case{6, 8, '9', "12:34:__", 6},
                          Case{3, 3, '5', "12:54:56", 4}}) {
        Model m = Time("123456");
        // The click must come before Select, because a click does not move the caret while
        // something is selected.
        m.Click(3);
        m.Select(c.start, c.end);
        m.Type(c.typed);
        EXPECT_EQ(m.text(), c.text) << c.start << "-" << c.end;
        EXPECT_EQ(m.caret(), c.caret) << c.start << "-" << c.end;
        EXPECT_TRUE(m.selection().empty());
    }
}

TEST(MaskedEditModel, SelectAllThenTypingStartsAfresh) {
    Model m = Time("000130");
    m.SelectAll();
    // The end is exclusive, so 0 to 8 covers the whole text.
    EXPECT_EQ(m.selection(), (Model::Selection{0, 8}));
    TypeAll(m, "5");
    EXPECT_EQ(m.text(), "5_:__:__");
}

TEST(MaskedEditModel, NavigationKeys) {
    struct Case {
        int from;
        Key key;
        bool shift;
        int caret;
        Model::Selection selection;
    };
    // Shift with Home or End selects from the caret to that end and leaves the caret in place.
    // Shift with Left or Right selects nothing and moves as without Shift. Left from 3 lands on 1
    // because the colon at 2 is passed over.
    const std::vector<Case> cases = {
        {4, Key::Home, false, 0, {}},  {4, Key::Home, true, 4, {0, 4}},
        {4, Key::End, false, 8, {}},   {4, Key::End, true, 4, {4, 8}},
        {3, Key::Left, false, 1, {}},  {3, Key::Left, true, 1, {}},
        {0, Key::Left, false, 0, {}},  {1, Key::Right, false, 3, {}},
        {1, Key::Right, true, 3, {}},  {7, Key::Right, false, 8, {}},
        {8, Key::Right, false, 8, {}}, {2, Key::Right, false, 3, {}},  // from a clicked literal
        {4, Key::Other, false, 4, {}},
    };
    for (const Case& c : cases) {
        Model m = Time("123456");
        m.Click(c.from);
        m.KeyDown(c.key, c.shift);
        EXPECT_EQ(m.caret(), c.caret) << c.from << " key " << static_cast<int>(c.key);
        EXPECT_EQ(m.selection(), c.selection) << c.from << " key " << static_cast<int>(c.key);
        EXPECT_EQ(m.text(), "12:34:56");
    }
}

TEST(MaskedEditModel, DeleteClearsAtTheCaretOrTheSelection) {
    struct Case {
        int from;
        Model::Selection selection;
        const char* text;
        int caret;
    };
    // Without a selection Delete clears the input at the caret and steps on to the next one. With
    // 1 to 4 selected it clears positions 1 and 3, keeps the colon and puts the caret on 1. With
    // just the colon at 5 selected nothing is cleared and the caret goes to 6.
    for (const Case& c :
         {Case{3, {}, "12:_4:56", 4}, Case{7, {}, "12:34:5_", 8}, Case{8, {}, "12:34:56", 8},
          // A clicked literal keeps its colon.
          Case{2, {}, "12:34:56", 3}, Case{0, {1, 4}, "1_:_4:56", 1},
          Case{0, {5, 6}, "12:34:56", 6}}) {
        Model m = Time("123456");
        m.Click(c.from);
        // An empty selection leaves the caret where the click put it.
        m.Select(c.selection.start, c.selection.end);
        m.KeyDown(Key::Delete, false);
        EXPECT_EQ(m.text(), c.text) << c.from;
        EXPECT_EQ(m.caret(), c.caret) << c.from;
    }
}

TEST(MaskedEditModel, ClickMovesTheCaretOnlyWithoutSelection) {
    Model m = Time("123456");
    m.Click(5);
    // A click may put the caret on a literal, here the colon at 5; it is not moved on to an input.
    EXPECT_EQ(m.caret(), 5);
    m.Type('9');  // a literal accepts nothing else
    EXPECT_EQ(m.text(), "12:34:56");
    m.Select(0, 2);
    m.Click(7);
    // The selection from 0 to 2 still stands, so the click at 7 is ignored.
    EXPECT_EQ(m.caret(), 5);
}

}  // namespace
