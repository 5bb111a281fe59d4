/*
 * Checks how subtitle bytes of an uncertain encoding become UTF-8 and how the converted copy on
 * disk lives and dies. The first test feeds SubtitleTextAsUtf8 raw bytes with a chosen code page
 * and passes each result through IsValidUtf8, which the second test pins down by itself. The last
 * test goes through the SubtitleText object, which turns a source file into a temporary copy and
 * removes that copy when it is destroyed.
 */
#include "SubtitleText.h"

#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>
#include <string>

#include "support/TempDir.h"

namespace {

// The literal is split before the final e because e is a hex digit and would otherwise be read as
// part of the \x9F escape.
const std::string kGruesse =
    "Gr\xC3\xBC\xC3\x9F"
    "e";                                                                         // Grüße
const std::string kQuoted = "\xE2\x80\x9Cmir\xE2\x80\x9D";                       // “mir”
const std::string kPrivet = "\xD0\x9F\xD1\x80\xD0\xB8\xD0\xB2\xD0\xB5\xD1\x82";  // Привет
const std::string kReplacement = "\xEF\xBF\xBD";

// UTF-16 code units as bytes in the order asked for.
std::string Utf16(const std::u16string& text, bool bigEndian) {
    // U+041F, for example, comes out as 1F 04 in little-endian order and 04 1F in big-endian.
    // Surrogates are not checked, so a pair passes through as two units.
    std::string out;
    for (char16_t u : text) {
        const char hi = static_cast<char>(u >> 8), lo = static_cast<char>(u & 0xFF);
        out += bigEndian ? std::string{hi, lo} : std::string{lo, hi};
    }
    return out;
}

}  // namespace

TEST(SubtitleText, ReadsMarkedAndValidUnicodeWhateverTheEntryAndOthersInTheEntry) {
    // A mark or valid UTF-8 wins over the code page, which counts only for the remaining bytes.
    // The lone surrogate D800 is given with an explicit length of 2, since its first byte is zero
    // and would end a plain literal.
    const struct {
        const char* what;
        std::string bytes, codePage, text;
    } cases[] = {
        {"UTF-8 with its mark", "\xEF\xBB\xBF" + kGruesse, "CP1252", kGruesse},
        {"UTF-8 without a mark, typographic quotes", kGruesse + " " + kQuoted, "CP1252",
         kGruesse + " " + kQuoted},
        {"UTF-8 Cyrillic under another code page", kPrivet, "CP1250", kPrivet},
        {"UTF-16 little-endian", "\xFF\xFE" + Utf16(u"\u041F\u0440\u0438\u0432\u0435\u0442", false),
         "CP1252", kPrivet},
        {"UTF-16 big-endian, a letter past the basic plane",
         "\xFE\xFF" + Utf16(u"a\U0001F600", true), "CP1251", "a\xF0\x9F\x98\x80"},
        {"UTF-16 lone surrogate",
         "\xFF\xFE" + Utf16(u"a", false) + std::string("\x00\xD8", 2) + Utf16(u"b", false),
         "CP1252", "a" + kReplacement + "b"},
        {"CP1251 as chosen", "\xCF\xF0\xE8\xE2\xE5\xF2", "CP1251", kPrivet},
        {"CP1252 as chosen", "Caf\xE9 cr\xE8me \x93q\x94", "CP1252",
         "Caf\xC3\xA9 cr\xC3\xA8me \xE2\x80\x9Cq\xE2\x80\x9D"},
        {"a byte CP1252 has no letter for",
         "a\x81"
         "b",
         "CP1252", "a" + kReplacement + "b"},
        {"Shift-JIS as chosen", "\x93\xFA\x96\x7B", "CP932", "\xE6\x97\xA5\xE6\x9C\xAC"},
        {"a sequence cut at the end", "\x93\xFA\x93", "CP932", "\xE6\x97\xA5" + kReplacement},
        {"a code page nobody knows", "\xE9t\xE9", "NO-SUCH-PAGE", "\xC3\xA9t\xC3\xA9"},
        {"marked UTF-8 with a broken byte",
         "\xEF\xBB\xBF"
         "a\xFF"
         "b",
         "CP1251", "a" + kReplacement + "b"},
        {"ASCII", "1\r\n00:00:01,000 --> 00:00:02,000\r\nHi\r\n", "CP936",
         "1\r\n00:00:01,000 --> 00:00:02,000\r\nHi\r\n"},
    };
    for (const auto& c : cases) {
        const std::string got = SubtitleTextAsUtf8(c.bytes, c.codePage);
        EXPECT_EQ(got, c.text) << c.what;
        EXPECT_TRUE(IsValidUtf8(got)) << c.what;
    }
}

TEST(SubtitleText, Utf8IsValidOnlyInItsShortestForms) {
    // The cases sit on the edges: F4 8F BF BF is U+10FFFF, the last code point, and F4 90 80 80 is
    // the one after it.
    const struct {
        std::string bytes;
        bool valid;
    } cases[] = {
        {"plain", true},
        {kPrivet + kQuoted, true},
        {"\xF0\x9F\x98\x80", true},
        {"\xF4\x8F\xBF\xBF", true},
        {"\xC0\x80", false},
        {"\xE0\x80\xAF", false},      // overlong
        {"\xED\xA0\x80", false},      // a surrogate
        {"\xF4\x90\x80\x80", false},  // past U+10FFFF
        {"\xE2\x80", false},          // cut
        {"\xCF\xF0\xE8", false},      // CP1251 bytes
        {"\x80", false},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(IsValidUtf8(c.bytes), c.valid) << c.bytes;
    }
}

// The copy keeps the reader's extension, holds UTF-8, and goes with its object.
TEST(SubtitleText, TheCopyIsUtf8AndGoesWithIt) {
    TempDir dir;
    std::filesystem::create_directory(dir / "tmp");
    ::setenv("TMPDIR", (dir / "tmp").c_str(), 1);
    // The mark followed by FC 00 is UTF-16 for U+00FC, so CP1251 must be ignored and the copy must
    // hold C3 BC.
    WriteFile(dir / "line.ASS", "\xFF\xFE" + Utf16(u"\u00FC", false));
    std::string copy, error;
    {
        SubtitleText text;
        ASSERT_TRUE(text.Write(dir / "line.ASS", "CP1251", &error)) << error;
        copy = text.path();
        // Thirteen is the length of "/subtitle.ASS"; the capitals of the extension survive.
        EXPECT_EQ(copy.substr(copy.size() - 13), "/subtitle.ASS");
        EXPECT_EQ(ReadFile(copy), "\xC3\xBC");
    }
    // The block above has ended, so the destructor has already run.
    EXPECT_FALSE(std::filesystem::exists(copy));
    SubtitleText missing;
    EXPECT_FALSE(missing.Write(dir / "none.srt", "CP1252", &error));
    // A folder as the source must fail just as a missing file does.
    EXPECT_FALSE(missing.Write(dir.path(), "CP1252", &error));
}
