/*
 * Reads the profile database into a ProfileTable. LoadUsableProfiles calls LoadProfiles, which
 * unscrambles the database into a temporary copy, parses that as an INI document, deletes the copy
 * and has ReadProfileTable build one record per section. List values such as "{a,b}" are split by
 * SplitListValue and stored by the templates in the header. Failures return 0 with a message in
 * *error, which must therefore not be null.
 */
#include "ProfileDatabase.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fstream>

#include "platform/IniFile.h"
#include "platform/RegularFile.h"

const std::string_view kProfileKey = "Qx7#mVr";

// XORs each byte with a key character, so a second pass with the same key restores the bytes. The
// cycle is one longer than the key: "abc" is applied as a, b, c, a, then a, b, c, a again.
// Counting starts anew with each call, so data handed over in pieces must be split at multiples of
// that cycle. An empty key changes nothing.
void ScrambleBytes(std::string& bytes, std::string_view key) {
    const std::size_t length = key.size();
    if (length == 0) {
        return;
    }
    std::size_t p = 0;
    for (char& b : bytes) {
        char k;
        if (p < length) {
            k = key[p++];
        } else {
            // The extra step uses the first character and resets p to 0, not 1, so that character
            // comes twice in a row. Data scrambled with a plain cycle would not be readable here.
            k = key[0];
            p = 0;
        }
        b = static_cast<char>(b ^ k);
    }
}

int Unscramble(const std::string& inPath, std::string_view key, const std::string& outPath,
               std::string* error) {
    std::string bytes, why;
    // The input is read before the output is opened, because opening truncates outPath.
    if (!ReadRegularFile(inPath, &bytes, &why)) {
        *error = std::string(kInFileError) + why + "\n";
        return 0;
    }
    ScrambleBytes(bytes, key);
    std::ofstream out(outPath, std::ios::binary | std::ios::trunc);
    if (out) {
        out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
        // Closing flushes the buffered bytes, so a write that fails only now, as on a full disk,
        // still shows in the stream test below.
        out.close();
    }
    if (!out) {
        *error = std::string(kOutFileError) + outPath + ": " + std::strerror(errno) + "\n";
        return 0;
    }
    return 1;
}

namespace {

// The system's walk over its name buffer turns a file without sections into one empty name.
std::vector<std::string> SectionNamesOf(const IniDocument& file) {
    std::vector<std::string> names = file.SectionNames();
    if (names.empty()) {
        names.emplace_back();
    }
    return names;
}

}  // namespace

int ReadSectionNames(std::vector<std::string>& names, const std::string& iniPath) {
    names = SectionNamesOf(IniDocument::Load(iniPath));
    return static_cast<int>(names.size());
}

// Text before the opening brace and after the closing one is ignored, and without a closing brace
// the list runs to the end of the value. Empty entries are kept and blanks are not trimmed:
// "{a,,c}" gives three entries and "{}" gives one empty entry. The entries are views into value,
// so its text must outlive them.
bool SplitListValue(std::string_view value, std::vector<std::string_view>* entries) {
    entries->clear();
    const auto open = value.find('{');
    if (open == std::string_view::npos) {
        return false;
    }
    std::string_view rest = value.substr(open + 1);
    const auto close = rest.find('}');
    if (close != std::string_view::npos) {
        rest = rest.substr(0, close);
    }
    std::size_t start = 0;
    while (true) {
        const auto comma = rest.find(',', start);
        entries->push_back(
            rest.substr(start, comma == std::string_view::npos ? rest.npos : comma - start));
        if (comma == std::string_view::npos) {
            break;
        }
        start = comma + 1;
    }
    return true;
}

// Looks at no more than the first 31 characters, the same length a text slot holds.
int32_t ListIntValue(std::string_view entry) {
    return LeadingInt(entry.substr(0, 31));
}

namespace {

constexpr int kListValueSize = 2048;
constexpr int kFlagSize = 4;

template <std::size_t N>
void ReadTextList(const IniDocument& file, const std::string& section, const char* key,
                  TextList<N>& list) {
    const std::string value = file.GetString(section, key, "", kListValueSize);
    // A missing or empty value leaves the list as it was; in a fresh record that means empty texts
    // or zeros.
    if (!value.empty()) {
        ParseTextList(value, list);
    }
}

template <std::size_t N>
void ReadIntList(const IniDocument& file, const std::string& section, const char* key,
                 IntList<N>& list) {
    const std::string value = file.GetString(section, key, "", kListValueSize);
    if (!value.empty()) {
        ParseIntList(value, list);
    }
}

// Only the exact text "yes" sets a flag; "Yes", "1" or a missing key give 0.
int32_t ReadFlag(const IniDocument& file, const std::string& section, const char* key) {
    return file.GetString(section, key, "", kFlagSize) == "yes" ? 1 : 0;
}

// The sizes given to GetString count one more than the characters a field may hold.
int BufferSize(std::size_t chars) {
    return static_cast<int>(chars + 1);
}

}  // namespace

ProfileRecord ReadProfileRecord(const IniDocument& file, const std::string& section) {
    ProfileRecord r;
    // Only the stored name is cut to 255 characters; the lookups below need the full section name
    // to find their keys.
    r.name = section.substr(0, ProfileRecord::kNameChars);
    r.profile_shortname = file.GetString(section, "profile_shortname", "",
                                         BufferSize(ProfileRecord::kShortNameChars));
    r.file_extname =
        file.GetString(section, "file_extname", "", BufferSize(ProfileRecord::kExtNameChars));
    ReadTextList(file, section, "video_codec", r.video_codec);
    ReadTextList(file, section, "video_quality", r.video_quality);
    ReadIntList(file, section, "video_bitrate", r.video_bitrate);
    ReadIntList(file, section, "video_qscale", r.video_qscale);
    ReadTextList(file, section, "video_size", r.video_size);
    ReadIntList(file, section, "video_width", r.video_width);
    ReadIntList(file, section, "video_height", r.video_height);
    ReadTextList(file, section, "video_frame", r.video_frame);
    ReadTextList(file, section, "video_aspect", r.video_aspect);
    ReadTextList(file, section, "video_tvtype", r.video_tvtype);
    ReadTextList(file, section, "audio_codec", r.audio_codec);
    ReadTextList(file, section, "audio_quality", r.audio_quality);
    ReadIntList(file, section, "audio_bitrate", r.audio_bitrate);
    ReadTextList(file, section, "audio_sample", r.audio_sample);
    r.flag_onlyaudio = ReadFlag(file, section, "flag_onlyaudio");
    r.flag_psp = ReadFlag(file, section, "flag_psp");
    r.command1 = file.GetString(section, "command1", "", BufferSize(ProfileRecord::kCommandChars));
    r.command2 = file.GetString(section, "command2", "", BufferSize(ProfileRecord::kCommandChars));
    r.joincmd = file.GetString(section, "joincmd", "", BufferSize(ProfileRecord::kJoinCmdChars));
    return r;
}

int LoadProfiles(const std::string& databasePath, const std::string& copyPath, ProfileTable& table,
                 std::string* error) {
    if (!Unscramble(databasePath, kProfileKey, copyPath, error)) {
        return 0;
    }
    const IniDocument copy = IniDocument::Load(copyPath);
    // The copy is readable text, so it goes as soon as it is parsed. The document is still used
    // after this, so it must not depend on the file.
    std::remove(copyPath.c_str());
    ReadProfileTable(copy, table);
    return 1;
}

int LoadUsableProfiles(const std::string& databasePath, const std::string& copyPath,
                       ProfileTable& table, std::string* error) {
    // When this fails, *error is already filled in and the table has not been touched.
    if (!LoadProfiles(databasePath, copyPath, table, error)) {
        return 0;
    }
    for (const ProfileRecord& r : table.records) {
        // One usable profile is enough. Others without a name or command stay in the table, so its
        // users can still meet an empty command1.
        if (!r.name.empty() && !r.command1.empty()) {
            return 1;
        }
    }
    *error = databasePath + ": holds no usable profile (none has a name and a command)\n";
    table = ProfileTable();
    return 0;
}

// Replaces whatever the table held and keeps names parallel to records. A database without
// sections yields one record with an empty name, which LoadUsableProfiles does not count as
// usable.
void ReadProfileTable(const IniDocument& database, ProfileTable& table) {
    std::vector<std::string> names = SectionNamesOf(database);
    if (names.size() > static_cast<std::size_t>(ProfileTable::kCapacity)) {
        // Cutting the name list first means that sections past the capacity are never read.
        names.resize(ProfileTable::kCapacity);
    }
    table.records.clear();
    table.names.clear();
    for (const auto& name : names) {
        table.records.push_back(ReadProfileRecord(database, name));
        table.names.push_back(table.records.back().name);
    }
}
