#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "ProfileRecord.h"
#include "ProfileTable.h"

inline constexpr const char* kInFileError = "cannot open in-file.\n";
inline constexpr const char* kOutFileError = "cannot open or create out-file.\n";

// The key the shipped database is scrambled with; seven printable characters.
extern const std::string_view kProfileKey;

// Combines every byte with the key in its cycle of eight (the seven characters, then the first
// once more). The same call scrambles and unscrambles. 1 on success; 0 with the message
// ("cannot open in-file.\n" or "cannot open or create out-file.\n", then a line naming the file
// and the reason) in *error otherwise. Only a regular file of at most kReadLimitBytes is read.
int Unscramble(const std::string& inPath, std::string_view key, const std::string& outPath,
               std::string* error);
// The same transformation on bytes in memory.
void ScrambleBytes(std::string& bytes, std::string_view key);

// Section names of an INI file in file order; a file without sections gives one empty name.
int ReadSectionNames(std::vector<std::string>& names, const std::string& iniPath);

// The list syntax "{a,b,c}": 1 when the value holds an opening brace, else 0 and nothing stored.
// Entries beyond the list's capacity are dropped and text entries cut to their slot.
template <std::size_t N>
int ParseTextList(std::string_view value, TextList<N>& list);
template <std::size_t N>
int ParseIntList(std::string_view value, IntList<N>& list);

// The entries of a list value; false when it holds no opening brace.
bool SplitListValue(std::string_view value, std::vector<std::string_view>* entries);
int32_t ListIntValue(std::string_view entry);

template <std::size_t N>
int ParseTextList(std::string_view value, TextList<N>& list) {
    std::vector<std::string_view> entries;
    if (!SplitListValue(value, &entries)) {
        return 0;
    }
    for (std::size_t i = 0; i < entries.size() && i < N; ++i) {
        list[i] = std::string(entries[i].substr(0, kTextSlotChars));
    }
    return 1;
}

template <std::size_t N>
int ParseIntList(std::string_view value, IntList<N>& list) {
    std::vector<std::string_view> entries;
    if (!SplitListValue(value, &entries)) {
        return 0;
    }
    for (std::size_t i = 0; i < entries.size() && i < N; ++i) {
        list[i] = ListIntValue(entries[i]);
    }
    return 1;
}

// Unscrambles the database into the temporary copy, reads at most 64 profiles, removes the copy.
// 1 on success; 0 with the message to print in *error.
int LoadProfiles(const std::string& databasePath, const std::string& copyPath, ProfileTable& table,
                 std::string* error);
// LoadProfiles for start-up: also 0, with a message naming the file, when no profile has both a
// name and a command (a damaged or foreign file), and the table is then left empty.
int LoadUsableProfiles(const std::string& databasePath, const std::string& copyPath,
                       ProfileTable& table, std::string* error);

class IniDocument;
// The first 64 sections of an unscrambled database, in file order.
void ReadProfileTable(const IniDocument& database, ProfileTable& table);
// Reads one profile section of a readable database.
ProfileRecord ReadProfileRecord(const IniDocument& file, const std::string& section);
