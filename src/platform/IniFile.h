#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

// An INI text held in memory, read and written with the private-profile rules: names compared
// without regard to ASCII case, blanks around names and values dropped, a value wholly enclosed
// in matching quotes loses them. Every line the caller does not write stays as it was.
class IniDocument {
public:
    IniDocument() = default;
    explicit IniDocument(std::string_view text);

    // A missing or unreadable file reads as an empty document.
    static IniDocument Load(const std::string& path);
    // Like Load, but false when the file exists and cannot be read, so a writer never replaces
    // a file it could not see.
    static bool TryLoad(const std::string& path, IniDocument* doc);
    // Replaces the file atomically where the folder allows it; false when nothing could be written.
    bool Save(const std::string& path) const;
    std::string ToText() const;

    // At most size - 1 characters arrive, as with a caller's buffer of that size.
    std::string GetString(std::string_view section, std::string_view key, std::string_view def,
                          int size) const;
    // A leading decimal number; text that is no number reads as 0, a missing key as def.
    int32_t GetInt(std::string_view section, std::string_view key, int32_t def) const;
    bool HasKey(std::string_view section, std::string_view key) const;
    std::vector<std::string> SectionNames() const;

    // False (and nothing changed) when a name or the value would break the line structure.
    bool SetString(std::string_view section, std::string_view key, std::string_view value);

private:
    std::vector<std::string> lines_;
    bool crlf_ = false;
    // Where each section's keys stand, by lower-case "section\nkey"; built on the first read after
    // a change, so loading a database of many profiles reads each line once, not once a key.
    mutable std::unordered_map<std::string, int> keyIndex_;
    mutable bool indexed_ = false;
    void BuildIndex() const;

    int FindSection(std::string_view section) const;
    const std::string* FindValueLine(std::string_view section, std::string_view key) const;
};

// One call, one file access, like the system's private-profile functions.
std::string ReadIniString(const std::string& path, std::string_view section, std::string_view key,
                          std::string_view def, int size);
int32_t ReadIniInt(const std::string& path, std::string_view section, std::string_view key,
                   int32_t def);
bool WriteIniString(const std::string& path, std::string_view section, std::string_view key,
                    std::string_view value);

// C-style leading decimal conversion: blanks, optional sign, digits; saturates at 32 bits.
int32_t LeadingInt(std::string_view text);
