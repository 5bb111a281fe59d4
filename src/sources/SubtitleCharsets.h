#pragma once

#include <array>
#include <string>
#include <string_view>

// One character set a subtitle file can be written in: its list entry, the code page the engine
// reads it with, and the font files that can draw it, best first (unused slots empty).
struct SubtitleCharset {
    std::string_view entry;
    std::string_view codePage;
    std::array<std::string_view, 5> fonts;
};

inline constexpr int kSubtitleCharsets = 13;
extern const std::array<SubtitleCharset, kSubtitleCharsets> SubtitleCharsetTable;

// Text size list entries; the stored value is the position + 3.
inline constexpr std::array<std::string_view, 3> kSubtitleTextSizes = {"Small", "Normal", "Big"};
inline constexpr int kSubtitleTextSizeBase = 3;

// The language identifier (primary and sub-language) of a POSIX or Qt locale name such as
// "ru_RU.UTF-8", "zh_TW", "sr_RS@latin" or "zh-Hant-HK"; 0 when the language is not known.
int LanguageIdOfLocale(std::string_view locale);
// The charset index proposed for a language identifier.
int ProposeSubtitleCharsetFor(int languageId);
// The proposal from the user's locale (LC_ALL, LC_MESSAGES, LANG, the first one set).
int ProposeSubtitleCharset();

struct SubtitleFontChoice {
    std::string codePage;
    std::string fontFile;  // the table's name; empty when none of the row's files exists
};
// Row index of the table (any other value reads as row 0); fonts are looked for in
// "<windowsFolder>/fonts/".
SubtitleFontChoice FindSubtitleFont(int charset, const std::string& windowsFolder);
SubtitleFontChoice FindSubtitleFont(int charset);
// Why no font was found for the row: which font names were looked for where, and that the
// fonts of other scripts come from packages of their own, which may not be installed.
std::string MissingFontText(int charset, const std::string& windowsFolder);
// What the dialogs and the batch mode say when the chosen charset has no font.
inline constexpr const char* kFontLoadFailed =
    "Fail to load the font resource, please change the \"Subtilte Charset\" to try again.";
