#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

// An INI text held in memory, read and written with the private-profile rules: names compared
// without regard to ASCII case, blanks around names and values dropped, a value wholly enclosed
// in matching quotes loses them. LF, CRLF and a lone CR end a line; a header's name ends at the
// line's last ']', and a line without one is no header. Every line the caller does not write
// stays as it was; a new section goes after the last line.
class IniDocument {
public:
    IniDocument() = default;
    explicit IniDocument(std::string_view text);

    // A missing or unreadable file reads as an empty document.
    static IniDocument Load(const std::string& path);
    // Like Load, but false when the file exists and cannot be read (or is no regular file of at
    // most kReadLimitBytes), with the reason in *why, so a writer never replaces a file it could
    // not see.
    static bool TryLoad(const std::string& path, IniDocument* doc, std::string* why = nullptr);
    // Replaces the file atomically where the folder allows it; false when nothing could be written.
    bool Save(const std::string& path) const;
    std::string ToText() const;

    // At most size - 1 characters arrive, as with a caller's buffer of that size; def loses its
    // trailing blanks.
    std::string GetString(std::string_view section, std::string_view key, std::string_view def,
                          int size) const;
    // IniInt of the value; text that is no number reads as 0, a missing key or an empty value as
    // def.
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
// LeadingInt, except that a number written 0x... (after the sign) is read as hexadecimal.
int32_t IniInt(std::string_view text);
