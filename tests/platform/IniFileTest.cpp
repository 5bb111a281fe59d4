/*
 * Checks the INI document in memory, without touching a file: text goes into IniDocument, is
 * queried with GetString, GetInt, HasKey and SectionNames, is changed with SetString and comes out
 * through ToText. Reading is lenient about case, blanks, quotes and line endings, while writing
 * has to leave the bytes it was not asked to change. Most edit tests therefore compare the text or
 * parse it again, since a change that looks right in the document could still be written badly.
 * Random input and very long lines test the limits, and LeadingInt is tested on its own at the
 * end.
 */
#include <gtest/gtest.h>

#include <climits>
#include <cstdint>
#include <random>
#include <string>
#include <vector>

#include "platform/IniFile.h"

namespace {

std::string Get(const IniDocument& doc, const char* section, const char* key,
                const char* def = "<none>") {
    return doc.GetString(section, key, def, 4096);
}

TEST(IniDocumentTest, NamesIgnoreAsciiCaseAndBlanks) {
    // Blanks at the ends of a name are dropped, but one inside it counts. Names must match in
    // full: "Video" does not find "Video Settings", and neither "Wid" nor "Widths" finds "Width".
    const IniDocument doc(
        "[Video Settings]\n"
        "  Width\t=  640  \n"
        "[ Padded ]\n"
        "key=inside\n"
        "[K@]\n"
        "x^=caret\n");
    const struct {
        const char* section;
        const char* key;
        const char* expected;
    } cases[] = {
        {"Video Settings", "Width", "640"},
        {"VIDEO SETTINGS", "width", "640"},
        {"video settings", "WIDTH", "640"},
        {"Padded", "KEY", "inside"},
        {"padded", "key", "inside"},
        {"K@", "x^", "caret"},
        // Only letters fold: '@'/'`' and '^'/'~' differ by the same bit as 'A'/'a'.
        {"K`", "x^", "<none>"},
        {"k@", "x~", "<none>"},
        {"k@", "X^", "caret"},
        {"Video", "Width", "<none>"},
        {"Video Settings", "Wid", "<none>"},
        {"Video Settings", "Widths", "<none>"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(Get(doc, c.section, c.key), c.expected) << c.section << " / " << c.key;
    }
}

TEST(IniDocumentTest, ValuesLoseSurroundingBlanksAndMatchingQuotes) {
    // Outer blanks go first, then one pair of equal quotes around the whole rest, so blanks inside
    // the quotes survive. A lone quote is no pair and stays, as do quotes that close before the
    // end, as in "a" b. The value starts after the first '=' and runs to the end of the line,
    // which is why a=b and a ';' are part of it.
    const struct {
        const char* line;
        const char* expected;
    } cases[] = {
        {"k=plain", "plain"},
        {"k = \t spaced out \t ", "spaced out"},
        {"k=\"double\"", "double"},
        {"k='single'", "single"},
        {"k=  \"  kept inside  \"  ", "  kept inside  "},
        {"k=\"\"", ""},
        {"k=\"", "\""},
        {"k='", "'"},
        {"k=\"mixed'", "\"mixed'"},
        {"k=\"a\" b", "\"a\" b"},
        {"k=a \"b\"", "a \"b\""},
        {"k=\"'nested'\"", "'nested'"},
        {"k=a=b", "a=b"},
        {"k=1 ; not a comment", "1 ; not a comment"},
        {"k=", ""},
        {"k=   ", ""},
    };
    for (const auto& c : cases) {
        const IniDocument doc(std::string("[s]\n") + c.line + "\n");
        EXPECT_EQ(Get(doc, "s", "k"), c.expected) << c.line;
    }
}

TEST(IniDocumentTest, CallerNamesLoseBlanksLikeNamesInTheFile) {
    IniDocument doc("[Video]\nWidth=640\n");
    EXPECT_EQ(Get(doc, "  Video\t", " Width "), "640");
    EXPECT_EQ(doc.GetInt(" video ", "\twidth", -1), 640);
    EXPECT_TRUE(doc.HasKey(" Video ", " Width "));
    // A section and key written with outer blanks must be found both with and without them.
    ASSERT_TRUE(doc.SetString(" Audio ", " Rate ", "44100"));
    EXPECT_EQ(Get(doc, " Audio ", " Rate "), "44100");
    EXPECT_EQ(Get(doc, "Audio", "Rate"), "44100");
}

TEST(IniDocumentTest, KeysBelongToTheirOwnSection) {
    // Keys above the first header belong to no section, not even to the one with an empty name.
    // Where two headers differ in case alone, the key under the first is the one found.
    const IniDocument doc(
        "top=before any section\n"
        "[a]\n"
        "k=from a\n"
        ";hidden=comment\n"
        "no equals sign here\n"
        "[b]\n"
        "other=1\n"
        "[A]\n"
        "k=from second a\n");
    EXPECT_EQ(Get(doc, "a", "k"), "from a");
    EXPECT_EQ(Get(doc, "b", "k"), "<none>");
    EXPECT_EQ(Get(doc, "a", "other"), "<none>");
    EXPECT_EQ(Get(doc, "a", "hidden"), "<none>");
    EXPECT_EQ(Get(doc, "a", ";hidden"), "<none>");
    EXPECT_EQ(Get(doc, "a", "no equals sign here"), "<none>");
    EXPECT_EQ(Get(doc, "", "top"), "<none>");
    EXPECT_TRUE(doc.HasKey("B", "OTHER"));
    EXPECT_FALSE(doc.HasKey("b", "k"));
}

TEST(IniDocumentTest, GetStringFitsACallersBuffer) {
    const IniDocument doc("[s]\nk=abcdef\n");
    // The size counts a closing NUL as a C buffer would, so 6 leaves room for "abcde", and sizes
    // of 1 or less give an empty string. The default is cut by the same rule: its 12 characters
    // need a size of 13.
    const struct {
        const char* key;
        int size;
        const char* expected;
    } cases[] = {
        {"k", 100, "abcdef"},
        {"k", 7, "abcdef"},
        {"k", 6, "abcde"},
        {"k", 2, "a"},
        {"k", 1, ""},
        {"k", 0, ""},
        {"k", -5, ""},
        {"missing", 4, "def"},
        {"missing", 100, "defaultvalue"},
        {"missing", 1, ""},
        {"missing", 13, "defaultvalue"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(doc.GetString("s", c.key, "defaultvalue", c.size), c.expected)
            << c.key << " size " << c.size;
    }
}

TEST(IniDocumentTest, SectionNamesInFileOrder) {
    // A bracket opens a section when it is the first non-blank character of a line; one in a
    // comment or in a value does not.
    const IniDocument doc(
        "; [commented]\n"
        "[Zulu]\n"
        "a=[not a section]\n"
        "  [ Alpha Beta ]  \n"
        "b=1\n"
        "[mike]\n");
    EXPECT_EQ(doc.SectionNames(), (std::vector<std::string>{"Zulu", "Alpha Beta", "mike"}));
    EXPECT_TRUE(IniDocument().SectionNames().empty());
    EXPECT_TRUE(IniDocument("k=v\n; only a comment\n").SectionNames().empty());
}

TEST(IniDocumentTest, GetIntReadsALeadingNumberAndSaturates) {
    // Text with no leading number reads as 0, not as the default, because the key does exist. One
    // sign is accepted, so "+-3" is 0. Large numbers stop at the limits instead of wrapping:
    // 4294967297 would come out as 1 if cut to 32 bits.
    const struct {
        const char* value;
        int32_t expected;
    } cases[] = {
        {"42", 42},
        {"  42  ", 42},
        {"+17", 17},
        {"-17", -17},
        {"-0", 0},
        {"12abc", 12},
        {"12 34", 12},
        {"\"99\"", 99},
        {"abc", 0},
        {"-", 0},
        {"+-3", 0},
        {"2147483647", INT32_MAX},
        {"2147483648", INT32_MAX},
        {"4294967296", INT32_MAX},
        {"4294967297", INT32_MAX},
        {"99999999999999999999999999", INT32_MAX},
        {"-2147483648", INT32_MIN},
        {"-2147483649", INT32_MIN},
        {"-4294967296", INT32_MIN},
        {"-99999999999999999999999999", INT32_MIN},
        {"000000000000000000000000012", 12},
    };
    for (const auto& c : cases) {
        const IniDocument doc(std::string("[s]\nk=") + c.value + "\n");
        EXPECT_EQ(doc.GetInt("s", "k", -555), c.expected) << c.value;
    }
    // The default is for a missing key or a missing section.
    const IniDocument doc("[s]\nk=1\n");
    EXPECT_EQ(doc.GetInt("s", "missing", -555), -555);
    EXPECT_EQ(doc.GetInt("other", "k", 31), 31);
}

// Where the reader follows the system's functions (answers recorded from them).
TEST(IniDocumentTest, GetIntReadsHexadecimalAndEmptyAsDefault) {
    // The 0x prefix must follow the optional sign directly: "00x10" stops at the 'x' and gives 0.
    // Values past the 32-bit range stop at its ends, so 0x80000000, which is 2147483648, gives
    // INT32_MAX. An empty value, even one made empty by removing blanks or quotes, gives the
    // default, unlike "abc", which gives 0.
    const struct {
        const char* value;
        int32_t expected;
    } cases[] = {
        {"0x1F", 31},
        {"0X1f", 31},
        {"  0x10  ", 16},
        {"-0x10", -16},
        {"+0x10", 16},
        {"0x", 0},
        {"0xg", 0},
        {"0x1Fz", 31},
        {"0x7FFFFFFF", INT32_MAX},
        {"0x80000000", INT32_MAX},
        {"0xFFFFFFFFFFFFFFFFFF", INT32_MAX},
        {"-0x80000000", INT32_MIN},
        {"-0xFFFFFFFFFF", INT32_MIN},
        {"00x10", 0},
        {"x10", 0},
        {"", -555},
        {"   ", -555},
        {"\"\"", -555},
    };
    for (const auto& c : cases) {
        const IniDocument doc(std::string("[s]\nk=") + c.value + "\n");
        EXPECT_EQ(doc.GetInt("s", "k", -555), c.expected) << c.value;
    }
}

TEST(IniDocumentTest, DefaultLosesItsTrailingBlanks) {
    // The default loses blanks at its end but keeps those at its start, as the second check shows.
    const IniDocument doc("[s]\nk=v  \n");
    EXPECT_EQ(Get(doc, "s", "missing", "default  "), "default");
    EXPECT_EQ(Get(doc, "s", "missing", "  default \t "), "  default");
    EXPECT_EQ(Get(doc, "s", "missing", "   "), "");
    EXPECT_EQ(Get(doc, "s", "k", "default  "), "v");
}

TEST(IniDocumentTest, HeaderEndsAtItsLastBracket) {
    // The name runs from the first '[' to the last ']' of the line, so text after an inner
    // bracket, even one that looks like a comment, becomes part of the name.
    const IniDocument doc(
        "[a]b]\n"
        "x=1\n"
        "[open\n"
        "y=2\n"
        "[c] ; note]\n"
        "z=3\n");
    EXPECT_EQ(doc.SectionNames(), (std::vector<std::string>{"a]b", "c] ; note"}));
    EXPECT_EQ(Get(doc, "a]b", "x"), "1");
    // The line without ']' is no header: what follows still belongs to the section above.
    EXPECT_EQ(Get(doc, "a]b", "y"), "2");
    EXPECT_EQ(Get(doc, "open", "y"), "<none>");
    EXPECT_EQ(Get(doc, "c] ; note", "z"), "3");
    EXPECT_EQ(Get(doc, "a", "x"), "<none>");
}

TEST(IniDocumentTest, LoneCrEndsALine) {
    // The texts mix lone CR with LF and CRLF, so the ending has to be recognised line by line, not
    // once for the whole text.
    const std::string texts[] = {
        "[s]\rk=1\rj=2\r",
        "[s]\r\nk=1\rj=2\n",
        "[s]\nk=1\r\nj=2\r",
    };
    for (const auto& text : texts) {
        const IniDocument doc(text);
        EXPECT_EQ(doc.SectionNames(), (std::vector<std::string>{"s"})) << text;
        EXPECT_EQ(doc.GetInt("s", "k", -1), 1) << text;
        EXPECT_EQ(doc.GetInt("s", "j", -1), 2) << text;
        // What is saved reads back the same.
        const IniDocument again(doc.ToText());
        EXPECT_EQ(again.GetInt("s", "j", -1), 2) << text;
        // Saving must settle at once: parsing the output and writing it again may not change a
        // byte.
        EXPECT_EQ(again.ToText(), doc.ToText()) << text;
    }
}

TEST(IniDocumentTest, ReplacingAValueKeepsEverythingElse) {
    const std::string before =
        "; settings file\n"
        "\n"
        "[Main]\n"
        "Unknown=keep me\n"
        "  KeY\t= \t\"old value\"\n"
        "; trailing comment\n"
        "\n"
        "[Other]\n"
        "key=untouched\n";
    IniDocument doc(before);
    ASSERT_TRUE(doc.SetString("main", "key", "new"));
    std::string expected = before;
    // The 11 characters replaced are the nine of the old value plus its two quotes. The new value
    // is written without quotes, while the key's spelling and the blanks and tab around '=' stay.
    expected.replace(expected.find("\"old value\""), 11, "new");
    EXPECT_EQ(doc.ToText(), expected);
    EXPECT_EQ(Get(doc, "Other", "key"), "untouched");
}

TEST(IniDocumentTest, NewKeyGoesAfterTheLastKeyOfItsSection) {
    // The new line goes below the last key, ahead of blank lines and comments that follow it, so
    // "; about b" stays next to the section it describes. A section without keys takes the new
    // line right under its header.
    const struct {
        const char* before;
        const char* section;
        const char* after;
    } cases[] = {
        {"[a]\nk1=1\nk2=2\n\n; about b\n[b]\nx=1\n", "A",
         "[a]\nk1=1\nk2=2\nnew=v\n\n; about b\n[b]\nx=1\n"},
        {"[a]\n; note\nk1=1\n; note 2\n[b]\n", "a", "[a]\n; note\nk1=1\nnew=v\n; note 2\n[b]\n"},
        {"[a]\n\n[b]\nx=1\n", "a", "[a]\nnew=v\n\n[b]\nx=1\n"},
        {"[a]\nx=1\n[b]\ny=2\n", "b", "[a]\nx=1\n[b]\ny=2\nnew=v\n"},
    };
    for (const auto& c : cases) {
        IniDocument doc(c.before);
        ASSERT_TRUE(doc.SetString(c.section, "new", "v")) << c.before;
        EXPECT_EQ(doc.ToText(), c.after) << c.before;
    }
}

TEST(IniDocumentTest, NewSectionGoesAtTheEnd) {
    const std::string before = "; head\n[a]\nx=1\n; tail comment\n";
    IniDocument doc(before);
    ASSERT_TRUE(doc.SetString("Fresh", "Key", "Value"));
    const std::string text = doc.ToText();
    // Everything already in the document must remain as an untouched prefix; the new section may
    // only follow it.
    ASSERT_EQ(text.compare(0, before.size(), before), 0) << text;
    const IniDocument reread(text);
    EXPECT_EQ(Get(reread, "fresh", "key"), "Value");
    EXPECT_EQ(reread.SectionNames(), (std::vector<std::string>{"a", "Fresh"}));
    EXPECT_EQ(text.substr(text.find("[Fresh]")), "[Fresh]\nKey=Value\n");
    // Appended right after the last line, with no blank line of its own.
    EXPECT_EQ(text, before + "[Fresh]\nKey=Value\n");

    // An empty document has no line to copy an ending from or to append after, yet the result must
    // still parse.
    IniDocument empty;
    ASSERT_TRUE(empty.SetString("s", "k", "v"));
    EXPECT_EQ(Get(IniDocument(empty.ToText()), "s", "k"), "v");
}

TEST(IniDocumentTest, WritesCarryingLineBreaksAreRefused) {
    const struct {
        const char* section;
        const char* key;
        const char* value;
    } cases[] = {
        {"a\n[evil]", "k", "v"}, {"a", "k\nevil", "v"}, {"a", "k", "v\n[evil]\nx=1"},
        {"a\r", "k", "v"},       {"a", "k\r", "v"},     {"a", "k", "v\r"},
        {"a", "k", "v\r\nx=1"},  {"new\n", "k", "v"},   {"new", "k", "\n"},
    };
    // A break in a name or value would start a new line when read back, and with it a forged key
    // or section. Lone CR is refused too because the parser ends lines on it.
    const std::string before = "[a]\nk=old\n";
    for (const auto& c : cases) {
        IniDocument doc(before);
        EXPECT_FALSE(doc.SetString(c.section, c.key, c.value)) << c.section << c.key << c.value;
        EXPECT_EQ(doc.ToText(), before);
        // Starting from nothing, the section would have to be created first. The text must stay
        // empty, so a refusal may not leave a header behind.
        IniDocument empty;
        EXPECT_FALSE(empty.SetString(c.section, c.key, c.value));
        EXPECT_EQ(empty.ToText(), "");
    }
}

TEST(IniDocumentTest, LfAndCrlfReadAlike) {
    const std::string lf = "[s]\nname = \"quoted\"\nnum=12\n[t]\nx=y\n";
    // Builds the CRLF twin by putting a CR before each LF, so the two texts differ in nothing but
    // their endings.
    std::string crlf;
    for (char c : lf) {
        if (c == '\n') {
            crlf += '\r';
        }
        crlf += c;
    }
    for (const auto& text : {lf, crlf}) {
        const IniDocument doc(text);
        EXPECT_EQ(Get(doc, "s", "name"), "quoted");
        EXPECT_EQ(doc.GetInt("s", "num", -1), 12);
        EXPECT_EQ(Get(doc, "t", "x"), "y");
        EXPECT_EQ(doc.SectionNames(), (std::vector<std::string>{"s", "t"}));
        // A document that was not changed gives back its input exactly, endings included.
        EXPECT_EQ(doc.ToText(), text);
    }
}

TEST(IniDocumentTest, CrlfStaysCrlfAfterWrites) {
    IniDocument doc("[a]\r\nk=1\r\n; c\r\n");
    ASSERT_TRUE(doc.SetString("a", "k", "2"));
    ASSERT_TRUE(doc.SetString("a", "n", "3"));
    ASSERT_TRUE(doc.SetString("b", "z", "4"));
    const std::string text = doc.ToText();
    // rfind with position 0 tests for a prefix. The new section is looked at separately below, by
    // scanning for an LF without a CR before it.
    EXPECT_EQ(text.rfind("[a]\r\nk=2\r\nn=3\r\n; c\r\n", 0), 0u) << text;
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '\n') {
            EXPECT_TRUE(i > 0 && text[i - 1] == '\r') << "bare LF at " << i;
        }
    }
    EXPECT_EQ(IniDocument(text).GetInt("b", "z", 0), 4);
}

TEST(IniDocumentTest, MissingTrailingNewline) {
    // The last line has no ending of its own, so adding to the document must supply one first.
    // Otherwise the new header would be glued on as "; last[b]".
    IniDocument doc("[a]\nk=1\n; last");
    EXPECT_EQ(Get(doc, "a", "k"), "1");
    IniDocument lastKey("[a]\nk=1");
    EXPECT_EQ(lastKey.GetInt("a", "k", 0), 1);
    ASSERT_TRUE(lastKey.SetString("a", "k", "2"));
    // The same at a key line: without an added break, "k=2" and "j=3" would run together into one
    // value.
    ASSERT_TRUE(lastKey.SetString("a", "j", "3"));
    const IniDocument reread(lastKey.ToText());
    EXPECT_EQ(reread.GetInt("a", "k", 0), 2);
    EXPECT_EQ(reread.GetInt("a", "j", 0), 3);
    ASSERT_TRUE(doc.SetString("b", "x", "y"));
    const std::string text = doc.ToText();
    EXPECT_NE(text.find("; last\n"), std::string::npos) << text;
    EXPECT_EQ(Get(IniDocument(text), "b", "x"), "y");
}

TEST(IniDocumentTest, VeryLongLines) {
    const std::string longText(100000, 'v');
    const std::string longName(100000, 'N');
    IniDocument doc("[" + longName + "]\n" + longName + "=" + longText + "\n[s]\nk=" + longText +
                    "\n");
    // 100001 is the value's length plus the closing NUL, the smallest size that returns it uncut;
    // 256 leaves 255 characters.
    EXPECT_EQ(doc.GetString("s", "k", "", 100001), longText);
    EXPECT_EQ(doc.GetString("s", "k", "", 256), longText.substr(0, 255));
    EXPECT_EQ(doc.GetString(longName, longName, "", 100001), longText);
    // The key exists but its value starts with a letter, so the answer is 0 and not the default of
    // 5.
    EXPECT_EQ(doc.GetInt("s", "k", 5), 0);
    ASSERT_TRUE(doc.SetString("s", "k", longName));
    ASSERT_TRUE(doc.SetString(longName, "short", "1"));
    const IniDocument reread(doc.ToText());
    EXPECT_EQ(reread.GetString("s", "k", "", 200000), longName);
    EXPECT_EQ(reread.GetInt(longName, "short", 0), 1);
    EXPECT_EQ(reread.SectionNames(), (std::vector<std::string>{longName, "s"}));
}

// The same seed and size give the same bytes, so a failing seed can be run again.
std::string RandomBytes(unsigned seed, std::size_t size) {
    std::mt19937 rng(seed);
    // Mostly arbitrary bytes, with enough of the structural ones to build odd lines.
    const std::string structural("[]=;\"' \t\r\n\0", 11);
    std::string bytes;
    bytes.reserve(size);
    for (std::size_t i = 0; i < size; ++i) {
        const unsigned r = rng();
        // Separate bits of one number make the decisions: the low two pick the kind of byte, bits
        // from 8 up the structural character, and bits 16 to 23 the arbitrary byte.
        if (r % 4 == 0) {
            bytes += structural[(r >> 8) % structural.size()];
        } else {
            bytes += static_cast<char>(r >> 16);
        }
    }
    return bytes;
}

TEST(IniDocumentTest, RandomBytesAreAnsweredNotCrashedOn) {
    for (unsigned seed = 1; seed <= 20; ++seed) {
        const std::string bytes = RandomBytes(seed, 20000);
        IniDocument doc(bytes);
        // Section names parsed out of noise can hold odd bytes themselves and are fed back as
        // lookups. The answers are not compared.
        for (const auto& name : doc.SectionNames()) {
            doc.GetString(name, "k", "", 64);
            doc.GetInt(name, std::string(1, '\0'), 0);
        }
        doc.GetString(std::string(3, '\0'), "[", "d", 10);
        // Even on top of noise, a written value must survive being saved and parsed again.
        ASSERT_TRUE(doc.SetString("Written Section", "Written Key", "written value")) << seed;
        const IniDocument reread(doc.ToText());
        EXPECT_EQ(Get(reread, "written section", "written key"), "written value") << seed;
    }
}

// Here an empty text gives 0, since the function takes no default; GetInt is what turns an empty
// value into one. The last case is 2^64 + 1, which would wrap to 1 in 64-bit arithmetic, so the
// limit has to be applied before the digits overflow.
TEST(LeadingIntTest, CStyleConversion) {
    const struct {
        const char* text;
        int32_t expected;
    } cases[] = {
        {"0", 0},
        {"  \t-12x", -12},
        {"+5", 5},
        {"", 0},
        {"x1", 0},
        {"2147483647", INT32_MAX},
        {"2147483648", INT32_MAX},
        {"-2147483648", INT32_MIN},
        {"-9223372036854775808", INT32_MIN},
        {"18446744073709551617", INT32_MAX},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(LeadingInt(c.text), c.expected) << c.text;
    }
}

}  // namespace
