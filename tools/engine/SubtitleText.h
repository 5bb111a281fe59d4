#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "PrivateRunFolder.h"

// Whether the bytes are well-formed UTF-8 (no overlong forms, surrogates or values past
// U+10FFFF).
bool IsValidUtf8(std::string_view bytes);

// Appends the code point in UTF-8; a surrogate or a value past U+10FFFF becomes U+FFFD.
void AppendUtf8(uint32_t cp, std::string* out);

// A subtitle file's text in UTF-8. Bytes that start with a UTF-8 or UTF-16 byte-order mark, or
// that are valid UTF-8, are read as such; any other bytes in codePage (an iconv name such as
// "CP1251"). What cannot be read becomes U+FFFD, so the result is always valid UTF-8.
std::string SubtitleTextAsUtf8(std::string_view bytes, const std::string& codePage);

// A UTF-8 copy of a subtitle file in a private folder of the run, so that the encoder reads it
// without recoding of its own (which fails a whole run on one character it cannot map).
class SubtitleText {
public:
    // False with a message when the file cannot be read or the copy written.
    bool Write(const std::string& file, const std::string& codePage, std::string* error);
    const std::string& path() const { return path_; }

private:
    PrivateRunFolder folder_;
    std::string path_;
};
