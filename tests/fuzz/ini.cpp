// The INI reader and writer over any file text. Anything after a NUL byte is the look-up instead
// of file text: "section\nkey\nvalue".
#include <string>
#include <vector>

#include "FuzzInput.h"
#include "platform/IniFile.h"

namespace {

// Decides which values must come back character for character after being set; for others only the
// key's presence is checked. An empty value passes.
bool PlainValue(std::string_view value) {
    for (char c : value) {
        const bool plain = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') ||
                           (c >= '0' && c <= '9') || c == '.' || c == '-' || c == '_';
        if (!plain) {
            return false;
        }
    }
    return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
    FuzzInput in(data, size);
    // With no NUL the whole input is file text, the section is empty, and the look-up falls back
    // to key "key" and value "1".
    const std::string_view text = in.Piece('\0');
    std::string_view section = in.Piece('\n');
    const std::string_view key = in.empty() ? std::string_view("key") : in.Piece('\n');
    const std::string_view value = in.empty() ? std::string_view("1") : in.Rest();

    IniDocument doc(text);
    const std::string written = doc.ToText();
    const IniDocument again(written);
    // What a save writes reads back as the same document.
    FUZZ_CHECK(again.ToText() == written);
    const std::vector<std::string> names = doc.SectionNames();
    FUZZ_CHECK(again.SectionNames() == names);
    // An empty section is replaced by the first one in the document, so that short inputs also
    // change an existing section. The view then points into names, which must stay unchanged while
    // section is in use.
    if (section.empty() && !names.empty()) {
        section = names.front();
    }

    for (std::size_t i = 0; i < names.size() && i < 16; ++i) {
        // The default "\x01" marks a missing key: without the key, exactly this must come back.
        // The size 64 counts a terminator, hence at most 63 characters.
        const std::string read = doc.GetString(names[i], key, "\x01", 64);
        FUZZ_CHECK(read.size() <= 63);
        FUZZ_CHECK(doc.HasKey(names[i], key) || read == "\x01");
        FUZZ_CHECK(again.GetString(names[i], key, "\x01", 64) == read);
        if (!doc.HasKey(names[i], key)) {
            FUZZ_CHECK(doc.GetInt(names[i], key, -7) == -7);
        }
    }
    // A size of 0 leaves no room even for the default, so the result is empty.
    FUZZ_CHECK(doc.GetString(section, key, "abc", 0).empty());

    // A refused change must leave the document's text as it was.
    if (!doc.SetString(section, key, value)) {
        FUZZ_CHECK(doc.ToText() == written);
        return 0;
    }
    const std::string changed = doc.ToText();
    const IniDocument saved(changed);
    FUZZ_CHECK(saved.HasKey(section, key));
    if (PlainValue(value)) {
        // One more than the length, for the terminator: "abc" needs 4, and with 3 it would come
        // back cut.
        const int room = static_cast<int>(value.size()) + 1;
        FUZZ_CHECK(doc.GetString(section, key, "", room) == value);
        FUZZ_CHECK(saved.GetString(section, key, "", room) == value);
    }
    // Only the one key changes: every other section is still there.
    const std::vector<std::string> after = saved.SectionNames();
    // Setting a key may add one section, and the loop below requires it to come after the existing
    // ones, whose order stays.
    FUZZ_CHECK(after.size() == names.size() || after.size() == names.size() + 1);
    for (std::size_t i = 0; i < names.size(); ++i) {
        FUZZ_CHECK(after[i] == names[i]);
    }
    return 0;
}
