/*
 * Checks the lookup of language names by three-letter code and the table behind it. The lookup
 * takes the first row that matches, so row order decides which name a doubled code gets, and a
 * code with no row gives the same text as the row for und.
 */
#include "sources/LanguageTable.h"

#include <gtest/gtest.h>

#include <cstring>
#include <set>
#include <string>

TEST(LanguageTable, NamesOfTellingCodes) {
    const std::pair<const char*, const char*> cases[] = {
        {"abk", "Abkhazian"},
        {"fre", "French"},
        {"fra", "French"},
        {"und", "Undetermined"},
        {"mul", "Multiple languages"},
        {"nla", "Dutch"},
        {"esk", "Eskimo (Other)"},
        {"gae", "Gaelic (Scots)"},
        {"gdh", "Gaelic (Scots)"},
        {"gai", "Irish"},
        {"iri", "Irish"},
        {"jaw", "Javanese"},
        {"scr", "Serbo-Croatian"},
        {"sve", "Swedish"},
        {"esl", "Spanish"},
        {"mol", "Moldavian"},
        {"rus", "Russian"},
        {"ger", "German"},
        {"chi", "Chinese"},
        {"zho", "Chinese"},
        {"zun", "Zuni"},
        // The first of a doubled code's rows wins.
        {"ine", "Indo-European (Other)"},
        {"mak", "Macedonian"},
        {"ssw", "Siswant"},
    };
    for (const auto& [code, name] : cases) {
        EXPECT_EQ(LanguageName(code), name) << code;
    }
}

// A longer text is judged by its first three characters, so eng-US finds eng. Capitals, shorter
// texts and codes without a row all fall back to Undetermined.
TEST(LanguageTable, OnlyTheFirstThreeCharactersCountWithCase) {
    EXPECT_EQ(LanguageName("freX"), "French");
    EXPECT_EQ(LanguageName("eng-US"), "English");
    EXPECT_EQ(LanguageName("FRE"), "Undetermined");
    EXPECT_EQ(LanguageName("fr"), "Undetermined");
    EXPECT_EQ(LanguageName(""), "Undetermined");
    EXPECT_EQ(LanguageName("qaa"), "Undetermined");
    EXPECT_EQ(LanguageName("xxx"), "Undetermined");
}

TEST(LanguageTable, RowsInTheirFixedOrderAndForm) {
    // Fatal, because the fixed index 176 below needs a table of this length.
    ASSERT_EQ(LanguageTable.size(), 427u);
    EXPECT_STREQ(LanguageTable.front().code, "abk");
    EXPECT_STREQ(LanguageTable.back().code, "zun");
    EXPECT_STREQ(LanguageTable[176].code, "ine");  // Interlingue, shadowed by row 173
    EXPECT_STREQ(LanguageTable[176].name, "Interlingue");
    std::set<std::string> seen;
    std::set<std::string> doubled;
    for (const LanguageRow& row : LanguageTable) {
        EXPECT_EQ(std::strlen(row.code), 3u);
        for (int i = 0; i < 3; ++i) {
            EXPECT_TRUE(row.code[i] >= 'a' && row.code[i] <= 'z') << row.code;
        }
        EXPECT_GT(std::strlen(row.name), 0u) << row.code;
        // insert reports false for a code already seen, so a repeat lands in doubled, and a newly
        // doubled row in the table would fail the final comparison.
        if (!seen.insert(row.code).second) {
            doubled.insert(row.code);
        }
    }
    EXPECT_EQ(doubled, (std::set<std::string>{"ine", "mak", "ssw"}));
}
