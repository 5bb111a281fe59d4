/*
 * Writes tiny font files byte by byte and checks the family name that FontFamily reads back as
 * UTF-8. Big lays out numbers high byte first, as font tables store them, and FontWithFamily puts
 * a one-record name table behind the file header.
 */
#include "FontFamily.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "support/TempDir.h"

namespace {

std::string Big(uint64_t value, int bytes) {
    std::string out;
    for (int i = bytes - 1; i >= 0; --i) {
        out += static_cast<char>((value >> (8 * i)) & 0xFF);
    }
    return out;
}

// A font file of one name table whose Windows English family name is the given UTF-16 units.
std::string FontWithFamily(const std::vector<uint16_t>& units) {
    std::string text;
    for (const uint16_t u : units) {
        text += Big(u, 2);
    }
    // The text starts 6 + 12 = 18 bytes into the table, after its header and single record. Its
    // length counts bytes, so "Sans" gives 8.
    const std::string names = Big(0, 2) + Big(1, 2) + Big(6 + 12, 2) + Big(3, 2) + Big(1, 2) +
                              Big(0x409, 2) + Big(1, 2) + Big(text.size(), 2) + Big(0, 2) + text;
    const uint32_t tableAt = 12 + 16;
    return Big(0x00010000, 4) + Big(1, 2) + Big(0, 6) + "name" + Big(0, 4) + Big(tableAt, 4) +
           Big(names.size(), 4) + names;
}

struct FamilyCase {
    const char* what;
    std::vector<uint16_t> units;
    std::string family;
};

TEST(FontFamily, NamesAreUtf8AndLoneSurrogatesBecomeTheReplacement) {
    // The literals with a replacement before a letter are split, as a hex escape would take in B,
    // C or E as further digits.
    const std::vector<FamilyCase> cases = {
        {"plain", {'S', 'a', 'n', 's'}, "Sans"},
        {"pair", {'A', 0xD83D, 0xDE00}, "A\xF0\x9F\x98\x80"},
        {"high before a letter",
         {0xD83D, 'B', 'C'},
         "\xEF\xBF\xBD"
         "BC"},
        {"high at the end", {'D', 0xD83D}, "D\xEF\xBF\xBD"},
        {"lone low",
         {0xDE00, 'E'},
         "\xEF\xBF\xBD"
         "E"},
    };
    TempDir temp;
    for (const FamilyCase& c : cases) {
        const std::string path = temp / "font.ttf";
        WriteFile(path, FontWithFamily(c.units));
        EXPECT_EQ(FontFamily(path), c.family) << c.what;
    }
}

}  // namespace
