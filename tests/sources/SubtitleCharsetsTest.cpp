/*
 * Checks the path from a locale name to a language id, from that id to a row of the charset table,
 * and from the row to a code page and font file. The row number links the steps: the proposal
 * returns it and FindSubtitleFont takes it. Font lookups run on temporary folders with dummy
 * files, where only names matter, and once on the built program folder, where the fonts' real
 * language coverage is read. Tests that depend on locale variables set them through a guard that
 * puts the old values back.
 */
#include "sources/SubtitleCharsets.h"

#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>
#include <optional>
#include <sstream>

#include "support/MediaTools.h"
#include "support/TempDir.h"

namespace fs = std::filesystem;

namespace {

// One expected chain: the locale name, the language id it maps to, and the charset row proposed
// for that id. A charset of 0 is also the answer for ids without a row of their own.
struct LocaleCase {
    const char* locale;
    int languageId;
    int charset;
};

// POSIX, glibc and Qt spellings of the locales the proposal tells apart.
const LocaleCase kLocales[] = {
    {"ru_RU.UTF-8", 0x0419, 8},
    {"ru", 0x0419, 8},
    {"zh_TW.UTF-8", 0x0404, 11},
    {"zh_HK", 0x0C04, 11},
    {"zh-Hant-HK", 0x0C04, 11},
    {"zh_SG.GB2312", 0x1004, 11},
    {"zh_CN.UTF-8", 0x0804, 9},
    {"zh_MO", 0x1404, 0},
    {"ar_EG.UTF-8", 0x0C01, 1},
    {"ar_QA", 0x4001, 1},
    {"ar_SD", 0x0401, 1},
    {"lv_LV", 0x0426, 2},
    {"lt_LT.UTF-8", 0x0427, 2},
    {"pl_PL.ISO-8859-2", 0x0415, 3},
    {"sr_RS", 0x0C1A, 3},
    {"sr_RS@latin", 0x081A, 0},
    {"sq_AL", 0x041C, 3},
    {"el_GR.UTF-8", 0x0408, 4},
    {"he_IL", 0x040D, 5},
    {"ja_JP.eucJP", 0x0411, 6},
    {"ko_KR.UTF-8", 0x0412, 7},
    {"th_TH", 0x041E, 10},
    {"tr_TR.UTF-8", 0x041F, 12},
    {"en_US.UTF-8", 0x0409, 0},
    {"de_DE@euro", 0x0407, 0},
    {"uk_UA", 0x0422, 0},
    {"C", 0, 0},
    {"", 0, 0},
};

// Sets an environment variable for one scope, or unsets it when value is null, and restores it at
// the end. The optional keeps a variable that was unset apart from one set to an empty text. Only
// the pointer to the name is kept, so the name must outlive the object, as a literal does.
class ScopedEnv {
public:
    ScopedEnv(const char* name, const char* value) : name_(name) {
        // The old value is copied before setenv runs, since that call may invalidate the pointer
        // getenv returned.
        if (const char* old = ::getenv(name)) {
            old_ = old;
        }
        value ? ::setenv(name, value, 1) : ::unsetenv(name);
    }
    ~ScopedEnv() { old_ ? ::setenv(name_, old_->c_str(), 1) : ::unsetenv(name_); }

private:
    const char* name_;
    std::optional<std::string> old_;
};

}  // namespace

TEST(SubtitleCharsets, LocalesGiveTheirLanguageIdAndCharset) {
    for (const LocaleCase& c : kLocales) {
        EXPECT_EQ(LanguageIdOfLocale(c.locale), c.languageId) << c.locale;
        // The id comes from the locale again, not from the table's languageId, so this checks both
        // functions in sequence.
        EXPECT_EQ(ProposeSubtitleCharsetFor(LanguageIdOfLocale(c.locale)), c.charset) << c.locale;
    }
}

// The whole id has to match, not just its language part: 0x0C1A gives row 3 while 0x081A gives 0.
// The ids ending in 01 run from 0x0401 to 0x4001 in steps of 0x400, and the next step, 0x4401,
// must already fall back to 0.
TEST(SubtitleCharsets, EveryListedLanguageIdProposesItsRow) {
    const std::pair<int, int> ids[] = {
        {0x0401, 1}, {0x0801, 1},  {0x0C01, 1},  {0x1001, 1},  {0x1401, 1},  {0x1801, 1},
        {0x1C01, 1}, {0x2001, 1},  {0x2401, 1},  {0x2801, 1},  {0x2C01, 1},  {0x3001, 1},
        {0x3401, 1}, {0x3801, 1},  {0x3C01, 1},  {0x4001, 1},  {0x0426, 2},  {0x0427, 2},
        {0x0402, 3}, {0x0405, 3},  {0x040E, 3},  {0x0415, 3},  {0x0418, 3},  {0x041C, 3},
        {0x0C1A, 3}, {0x0408, 4},  {0x040D, 5},  {0x0411, 6},  {0x0412, 7},  {0x0419, 8},
        {0x0804, 9}, {0x041E, 10}, {0x0404, 11}, {0x0C04, 11}, {0x1004, 11}, {0x041F, 12},
        {0x0409, 0}, {0x4401, 0},  {0x081A, 0},  {0x0001, 0},  {-1, 0},
    };
    for (const auto& [id, charset] : ids) {
        EXPECT_EQ(ProposeSubtitleCharsetFor(id), charset) << std::hex << id;
    }
}

TEST(SubtitleCharsets, ProposalReadsTheFirstLocaleVariableSet) {
    {
        // All three are set to different languages, so the result 8 can come only from LC_ALL.
        ScopedEnv all("LC_ALL", "ru_RU.UTF-8"), messages("LC_MESSAGES", "ja_JP"),
            lang("LANG", "en_US");
        EXPECT_EQ(ProposeSubtitleCharset(), 8);
    }
    {
        // An empty LC_ALL counts as not set, so the search goes on past the missing LC_MESSAGES to
        // LANG.
        ScopedEnv all("LC_ALL", ""), messages("LC_MESSAGES", nullptr), lang("LANG", "zh_HK");
        EXPECT_EQ(ProposeSubtitleCharset(), 11);
    }
    {
        ScopedEnv all("LC_ALL", nullptr), messages("LC_MESSAGES", nullptr), lang("LANG", nullptr);
        EXPECT_EQ(ProposeSubtitleCharset(), 0);
    }
}

TEST(SubtitleCharsets, FirstExistingCandidateIsTakenWithTheTablesCase) {
    TempDir windows;
    fs::create_directory(windows / "fonts");
    const std::string folder = windows.path().substr(0, windows.path().size() - 1);
    // The / binds tighter than the +, so the name is appended to the finished path of the fonts
    // folder.
    auto put = [&](const char* name) { WriteFile(windows / "fonts/" + name, "font"); };

    // The code page comes from the row alone, so it is filled in even when no font is found.
    SubtitleFontChoice none = FindSubtitleFont(5, folder);
    EXPECT_EQ(none.codePage, "CP1255");
    EXPECT_EQ(none.fontFile, "");

    put("rod.ttf");
    EXPECT_EQ(FindSubtitleFont(5, folder).fontFile, "rod.ttf");
    put("ahronbd.ttf");
    put("nrkis.ttf");
    // The file rod.ttf was there first, yet nrkis.ttf wins over it and ahronbd.ttf: the order of
    // the candidates decides, not the order in which files appear.
    EXPECT_EQ(FindSubtitleFont(5, folder).fontFile, "nrkis.ttf");

    // A name in another case is a different file here, and the engine would not open it.
    put("msmincho.ttc");
    EXPECT_EQ(FindSubtitleFont(6, folder).fontFile, "");
    put("MSGOTHIC.TTC");
    EXPECT_EQ(FindSubtitleFont(6, folder).fontFile, "MSGOTHIC.TTC");

    put("COUR.TTF");
    EXPECT_EQ(FindSubtitleFont(8, folder).fontFile, "COUR.TTF");
    put("ARIAL.TTF");
    const SubtitleFontChoice russian = FindSubtitleFont(8, folder);
    EXPECT_EQ(russian.codePage, "CP1251");
    EXPECT_EQ(russian.fontFile, "ARIAL.TTF");
}

TEST(SubtitleCharsets, OutOfRangeRowsReadAsWesternEurope) {
    TempDir windows;
    fs::create_directory(windows / "fonts");
    WriteFile(windows / "fonts/verdana.TTF", "font");
    const std::string folder = windows.path().substr(0, windows.path().size() - 1);
    // The rows run from 0 to 12, so 13 is the first one past the end. All three values must act
    // like row 0.
    for (const int row : {-1, 13, 1000}) {
        const SubtitleFontChoice c = FindSubtitleFont(row, folder);
        EXPECT_EQ(c.codePage, "CP1252") << row;
        EXPECT_EQ(c.fontFile, "verdana.TTF") << row;
    }
}

// The program folder the build made: each charset finds a font that covers its script.
TEST(SubtitleCharsets, ProgramFontsFolderCoversEveryCharset) {
    const char* program = ::getenv("PROGRAM_DIR");
    ASSERT_NE(program, nullptr);
    // The position is the row number, so this list must keep the order of SubtitleCharsetTable and
    // grow with it; a row without an entry would leave a null pointer here.
    const char* langs[kSubtitleCharsets] = {"en", "ar", "lv",    "cs", "el",    "he", "ja",
                                            "ko", "ru", "zh-cn", "th", "zh-tw", "tr"};
    for (int row = 0; row < kSubtitleCharsets; ++row) {
        const SubtitleFontChoice c = FindSubtitleFont(row, program);
        ASSERT_NE(c.fontFile, "") << SubtitleCharsetTable[row].entry;
        const std::string file = std::string(program) + "/fonts/" + c.fontFile;
        // The doubled backslash hands fc-query the two characters \n, which it turns into a line
        // end after each face of the file.
        std::string covered = "|" + RunAndRead({"fc-query", "-f", "%{lang}\\n", file}) + "|";
        for (char& ch : covered) {
            // Languages are separated by bars and faces by line ends. With both as bars, "ar|fa"
            // becomes "|ar|fa||", and a search for "|ar|" matches only a whole language name.
            ch = ch == '\n' ? '|' : ch;
        }
        EXPECT_NE(covered.find(std::string("|") + langs[row] + "|"), std::string::npos)
            << SubtitleCharsetTable[row].entry << " " << c.fontFile;
    }
}
