#pragma once

#include <array>
#include <string>
#include <string_view>

// One row of the stream language table: an ISO 639-2 code and its English name.
struct LanguageRow {
    char code[4];
    char name[32];
};
static_assert(sizeof(LanguageRow) == 36);

inline constexpr int kLanguageRows = 427;
// Bibliographic and terminology codes in the order of their English names; three codes occur
// twice and only their first row is ever found.
extern const std::array<LanguageRow, kLanguageRows> LanguageTable;

// The English name of a stream language code (its first three characters, with case), or
// "Undetermined".
std::string LanguageName(std::string_view code);
