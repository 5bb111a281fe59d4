/*
 * Pins down how argument text is split, and that splitting undoes quoting. A table fixes the
 * splitter's own results; then awkward strings go through QuoteArgument and back through
 * SplitArgumentText, first alone and then joined into one text.
 */
#include "engine/ArgumentText.h"

#include <gtest/gtest.h>

namespace {

using Args = std::vector<std::string>;

TEST(ArgumentTextTest, SplitsByTheWindowsRules) {
    const struct {
        // Backslashes are special only before a quote: each pair there gives one backslash, and an
        // odd one left over makes the quote literal. Three and a quote thus give one backslash and
        // a quote.
        const char* text;
        Args args;
    } cases[] = {
        {" -sfm My_Tool \"C:/a b/c.avi\" -o x", {"-sfm", "My_Tool", "C:/a b/c.avi", "-o", "x"}},
        {"", {}},
        {"   \t ", {}},
        {"a\"b c\"d", {"ab cd"}},
        {"\"\"", {""}},
        {R"(a\"b)", {"a\"b"}},
        {R"(a\\"b c")", {"a\\b c"}},
        {R"(a\\\"b)", {"a\\\"b"}},
        {R"(a\b\\c)", {"a\\b\\\\c"}},
        {R"("say ""hi""")", {"say \"hi\""}},
        {"\"unclosed quote", {"unclosed quote"}},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(SplitArgumentText(c.text), c.args) << c.text;
    }
}

TEST(ArgumentTextTest, QuotedArgumentsComeBackExactly) {
    const std::string hostile[] = {
        "plain",
        "with blanks  and\ttab",
        "quote\"inside",
        "\"wholly quoted\"",
        "trailing backslash\\",
        "backslashes\\\\\"before quote",
        "-leading dash",
        "",
        "caf\xc3\xa9 \xe6\x97\xa5\xe6\x9c\xac",
        "\xff\xfe not utf-8",
        "new\nline",
    };
    std::string text = " -sfm blk";
    Args expected{"-sfm", "blk"};
    for (const auto& h : hostile) {
        EXPECT_EQ(SplitArgumentText(QuoteArgument(h)), Args{h}) << h;
        text += " " + QuoteArgument(h);
        expected.push_back(h);
    }
    // Joined, a badly escaped trailing backslash would swallow the next argument.
    EXPECT_EQ(SplitArgumentText(text), expected);
}

}  // namespace
