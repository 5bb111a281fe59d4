/*
 * Turns the user's locale into a subtitle character set and finds a font file that can draw it. A
 * locale name is reduced to a language identifier, the identifier to a row number of one fixed
 * table, and the row supplies the code page and the candidate fonts, which are then looked for on
 * disk. Input that matches nothing ends at row 0 instead of failing. Nothing is remembered between
 * calls: results depend on the arguments, the locale variables and the font folder.
 */
#include "SubtitleCharsets.h"

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <vector>

#include "platform/PathUtils.h"

// A row's position is its charset number, and kProposals refers to rows by that number. Inserting
// or reordering rows therefore means renumbering the proposals too. A row with fewer than five
// fonts leaves empty names at its end, which the loops below skip.
const std::array<SubtitleCharset, kSubtitleCharsets> SubtitleCharsetTable = {{
    {"Western Europe (ANSI_CHARSET)", "CP1252", {"ARIAL.TTF", "verdana.TTF", "MICROSS.TTF"}},
    {"Arabic (ARABIC_CHARSET)", "CP1256", {"trado.ttf", "artro.ttf", "andlso.ttf", "simpo.ttf"}},
    {"Baltic (BALTIC_CHARSET)", "CP1257", {"ARIAL.TTF", "COUR.TTF"}},
    {"East Europe (EASTEUROPE_CHARSET)", "CP1250", {"ARIAL.TTF", "COUR.TTF"}},
    {"Greek (GREEK_CHARSET)", "CP1253", {"ARIAL.TTF", "COUR.TTF"}},
    {"Hebrew (HEBREW_CHARSET)",
     "CP1255",
     {"frank.ttf", "mriam.ttf", "nrkis.ttf", "rod.ttf", "ahronbd.ttf"}},
    {"Japanese (SHIFTJIS_CHARSET)", "CP932", {"MSMINCHO.TTC", "MSGOTHIC.TTC"}},
    {"Korean (JOHAB_CHARSET)", "CP949", {"GULIM.TTC", "BATANG.TTC"}},
    {"Russian (RUSSIAN_CHARSET)", "CP1251", {"ARIAL.TTF", "COUR.TTF"}},
    {"Simplified Chinese (GB2312_CHARSET)", "CP936", {"simhei.ttf", "simsun.ttc"}},
    {"Thai (THAI_CHARSET)",
     "CP874",
     {"ANGSAU.TTF", "BROWAU.TTF", "CORDIAU.TTF", "UPCDL.TTF", "UPCEL.TTF"}},
    {"Traditional Chinese (CHINESEBIG5_CHARSET)", "CP950", {"KAIU.TTF", "mingliu.ttc"}},
    {"Turkish (TURKISH_CHARSET)", "CP1254", {"ARIAL.TTF", "COUR.TTF"}},
}};

namespace {

// Locale language and territory (or script) to language identifier; an empty territory is the
// identifier used for a territory not listed.
struct LocaleId {
    std::string_view language, territory;
    int id;
};

constexpr LocaleId kLocaleIds[] = {
    {"ar", "", 0x0401},     {"ar", "SA", 0x0401},   {"ar", "IQ", 0x0801}, {"ar", "EG", 0x0C01},
    {"ar", "LY", 0x1001},   {"ar", "DZ", 0x1401},   {"ar", "MA", 0x1801}, {"ar", "TN", 0x1C01},
    {"ar", "OM", 0x2001},   {"ar", "YE", 0x2401},   {"ar", "SY", 0x2801}, {"ar", "JO", 0x2C01},
    {"ar", "LB", 0x3001},   {"ar", "KW", 0x3401},   {"ar", "AE", 0x3801}, {"ar", "BH", 0x3C01},
    {"ar", "QA", 0x4001},   {"bg", "", 0x0402},     {"ca", "", 0x0403},   {"zh", "", 0x0804},
    {"zh", "CN", 0x0804},   {"zh", "Hans", 0x0804}, {"zh", "TW", 0x0404}, {"zh", "Hant", 0x0404},
    {"zh", "HK", 0x0C04},   {"zh", "SG", 0x1004},   {"zh", "MO", 0x1404}, {"cs", "", 0x0405},
    {"da", "", 0x0406},     {"de", "", 0x0407},     {"de", "CH", 0x0807}, {"de", "AT", 0x0C07},
    {"el", "", 0x0408},     {"en", "", 0x0409},     {"en", "GB", 0x0809}, {"en", "AU", 0x0C09},
    {"en", "CA", 0x1009},   {"es", "", 0x0C0A},     {"es", "MX", 0x080A}, {"fi", "", 0x040B},
    {"fr", "", 0x040C},     {"fr", "BE", 0x080C},   {"fr", "CA", 0x0C0C}, {"fr", "CH", 0x100C},
    {"he", "", 0x040D},     {"iw", "", 0x040D},     {"hu", "", 0x040E},   {"is", "", 0x040F},
    {"it", "", 0x0410},     {"ja", "", 0x0411},     {"ko", "", 0x0412},   {"nl", "", 0x0413},
    {"nl", "BE", 0x0813},   {"nb", "", 0x0414},     {"no", "", 0x0414},   {"nn", "", 0x0814},
    {"pl", "", 0x0415},     {"pt", "", 0x0816},     {"pt", "BR", 0x0416}, {"ro", "", 0x0418},
    {"ru", "", 0x0419},     {"hr", "", 0x041A},     {"sr", "", 0x0C1A},   {"sr", "Cyrl", 0x0C1A},
    {"sr", "Latn", 0x081A}, {"sk", "", 0x041B},     {"sq", "", 0x041C},   {"sv", "", 0x041D},
    {"th", "", 0x041E},     {"tr", "", 0x041F},     {"ur", "", 0x0420},   {"id", "", 0x0421},
    {"uk", "", 0x0422},     {"be", "", 0x0423},     {"sl", "", 0x0424},   {"et", "", 0x0425},
    {"lv", "", 0x0426},     {"lt", "", 0x0427},     {"fa", "", 0x0429},   {"vi", "", 0x042A},
    {"hy", "", 0x042B},     {"eu", "", 0x042D},     {"mk", "", 0x042F},   {"af", "", 0x0436},
    {"ka", "", 0x0437},     {"hi", "", 0x0439},     {"ms", "", 0x043E},   {"kk", "", 0x043F},
    {"sw", "", 0x0441},     {"gl", "", 0x0456},
};

struct IdToCharset {
    int id, charset;
};

// Pairs a language identifier with a row of SubtitleCharsetTable: 0x0419, Russian, gives 8, the
// CP1251 row. Identifiers without a pair, such as 0x0409 for English, fall to row 0 in
// ProposeSubtitleCharsetFor.
constexpr IdToCharset kProposals[] = {
    {0x0401, 1}, {0x0801, 1},  {0x0C01, 1},  {0x1001, 1},  {0x1401, 1},  {0x1801, 1},
    {0x1C01, 1}, {0x2001, 1},  {0x2401, 1},  {0x2801, 1},  {0x2C01, 1},  {0x3001, 1},
    {0x3401, 1}, {0x3801, 1},  {0x3C01, 1},  {0x4001, 1},  {0x0426, 2},  {0x0427, 2},
    {0x0402, 3}, {0x0405, 3},  {0x040E, 3},  {0x0415, 3},  {0x0418, 3},  {0x041C, 3},
    {0x0C1A, 3}, {0x0408, 4},  {0x040D, 5},  {0x0411, 6},  {0x0412, 7},  {0x0419, 8},
    {0x0804, 9}, {0x041E, 10}, {0x0404, 11}, {0x0C04, 11}, {0x1004, 11}, {0x041F, 12},
};

// Both parts must match exactly, case included, and -1 reports a miss so that the caller can try a
// less specific key.
int Find(std::string_view language, std::string_view territory) {
    for (const LocaleId& l : kLocaleIds) {
        if (l.language == language && l.territory == territory) {
            return l.id;
        }
    }
    return -1;
}

}  // namespace

// Cuts the modifier off first, then the encoding, and splits what is left at '_' or '-'. For
// "sr_RS@latin" the keys are RS and Latn: RS has no entry, Latn gives 0x081A. "fr_LU" matches no
// territory and ends at the plain French entry, 0x040C.
int LanguageIdOfLocale(std::string_view locale) {
    std::string_view modifier;
    if (const auto at = locale.find('@'); at != std::string_view::npos) {
        modifier = locale.substr(at + 1);
        locale = locale.substr(0, at);
    }
    locale = locale.substr(0, locale.find('.'));
    // Starting with one empty part keeps parts[0] valid even for an empty locale.
    std::vector<std::string> parts(1);
    for (const char c : locale) {
        if (c == '_' || c == '-') {
            parts.emplace_back();
        } else {
            parts.back() += c;
        }
    }
    std::string language = parts[0];
    // The cast to unsigned char matters because tolower is undefined for negative values, which a
    // plain char above 0x7F can have.
    std::transform(language.begin(), language.end(), language.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    std::string territory, script;
    // A part of four characters is taken as a script, any other length as a territory; a later
    // part of the same kind replaces an earlier one.
    for (std::size_t i = 1; i < parts.size(); ++i) {
        (parts[i].size() == 4 ? script : territory) = parts[i];
    }
    // glibc writes the script as a modifier: sr_RS@latin.
    if (modifier == "latin") {
        script = "Latn";
    }
    // Territory goes before script, so "zh-Hant-HK" gives Hong Kong's 0x0C04 and not Hant's
    // 0x0404. Empty keys are passed over because they would match the language's fallback entry:
    // "sr@latin" would then stop at 0x0C1A before Latn was tried.
    for (const std::string& key : {territory, script}) {
        if (const int id = key.empty() ? -1 : Find(language, key); id >= 0) {
            return id;
        }
    }
    const int id = Find(language, "");
    return id >= 0 ? id : 0;
}

int ProposeSubtitleCharsetFor(int languageId) {
    for (const IdToCharset& p : kProposals) {
        if (p.id == languageId) {
            return p.charset;
        }
    }
    return 0;
}

int ProposeSubtitleCharset() {
    // The first variable with a value decides alone. If LC_ALL is "C", the answer is row 0 even
    // when LANG names a known language.
    for (const char* name : {"LC_ALL", "LC_MESSAGES", "LANG"}) {
        const char* value = std::getenv(name);
        if (value != nullptr && value[0] != '\0') {
            return ProposeSubtitleCharsetFor(LanguageIdOfLocale(value));
        }
    }
    return 0;
}

// The code page is filled in whether or not a font turns up, so a caller has to test fontFile for
// emptiness. A charset of -1 or 13 lies outside the table and reads row 0, CP1252.
SubtitleFontChoice FindSubtitleFont(int charset, const std::string& windowsFolder) {
    const SubtitleCharset& row =
        SubtitleCharsetTable[charset >= 0 && charset < kSubtitleCharsets ? charset : 0];
    SubtitleFontChoice choice{std::string(row.codePage), ""};
    for (const std::string_view font : row.fonts) {
        // The engine opens the stored name as it is, so the file must exist with this case.
        if (!font.empty() && FileExists(windowsFolder + "/fonts/" + std::string(font))) {
            choice.fontFile = font;
            break;
        }
    }
    return choice;
}

// Applies the same row rule as FindSubtitleFont, so the names listed are the ones that were
// searched for.
std::string MissingFontText(int charset, const std::string& windowsFolder) {
    const SubtitleCharset& row =
        SubtitleCharsetTable[charset >= 0 && charset < kSubtitleCharsets ? charset : 0];
    std::string names;
    for (const std::string_view font : row.fonts) {
        if (!font.empty()) {
            // Only names after the first get a separator: "MSMINCHO.TTC, MSGOTHIC.TTC".
            names += (names.empty() ? "" : ", ") + std::string(font);
        }
    }
    return "no font for the \"" + std::string(row.entry) + "\" subtitle charset: " + names +
           " in " + windowsFolder +
           "/fonts/ lead to no installed font. The fonts of these scripts come from their own "
           "packages (fonts-noto-cjk, fonts-kacst, fonts-sil-ezra, fonts-tlwg-garuda-ttf); "
           "install the one for this script, or choose another charset.";
}

SubtitleFontChoice FindSubtitleFont(int charset) {
    return FindSubtitleFont(charset, GetWindowsFolder());
}
