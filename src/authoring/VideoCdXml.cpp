/*
 * Builds the videocd description as one string in memory and writes it to disk in one go.
 * WriteDescription takes the class and version from kind_, joins the info, pvd and sequence-items
 * sections in that order and gives the result to SaveText. The sections read the object's public
 * fields and volumeId_, so these must be filled in before the call. Section lines come from
 * FormatIndented, and file names pass through EscapeText on the way in.
 */
#include "VideoCdXml.h"

#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <iterator>

namespace {

struct Escape {
    unsigned char value;
    const char* text;
};

// The ampersand, the letters and signs in the writer's search order, then the quote and the
// angle brackets, which a file name may hold here and an attribute may not.
constexpr Escape kEscapes[] = {
    {38, "&#038;"},  {199, "&#199;"}, {252, "&#252;"}, {233, "&#233;"}, {226, "&#226;"},
    {228, "&#228;"}, {224, "&#224;"}, {229, "&#229;"}, {231, "&#231;"}, {234, "&#234;"},
    {235, "&#235;"}, {232, "&#232;"}, {239, "&#239;"}, {238, "&#238;"}, {236, "&#236;"},
    {196, "&#196;"}, {197, "&#197;"}, {201, "&#201;"}, {230, "&#230;"}, {198, "&#198;"},
    {244, "&#244;"}, {246, "&#246;"}, {242, "&#242;"}, {251, "&#251;"}, {249, "&#249;"},
    {255, "&#255;"}, {214, "&#214;"}, {220, "&#220;"}, {162, "&#162;"}, {163, "&#163;"},
    {165, "&#165;"}, {225, "&#225;"}, {237, "&#237;"}, {243, "&#243;"}, {250, "&#250;"},
    {241, "&#241;"}, {209, "&#209;"}, {170, "&#170;"}, {186, "&#186;"}, {191, "&#191;"},
    {189, "&#189;"}, {188, "&#188;"}, {161, "&#161;"}, {34, "&#034;"},  {60, "&#060;"},
    {62, "&#062;"},
};
// The array takes its size from its entries, so an entry lost or doubled in an edit stops the
// build here: 1 ampersand, 42 letters and signs, 3 further marks.
static_assert(std::size(kEscapes) == 46);

struct KindNames {
    const char* kind;
    const char* version;
};
// Indexed by kind_ - 1, so the order is fixed: the default kind_ 3 takes entry 2, "vcd" "2.0".
constexpr KindNames kKinds[] = {
    {"vcd", "1.0"}, {"vcd", "1.1"}, {"vcd", "2.0"}, {"svcd", "1.0"}, {"hqvcd", "1.0"},
};

}  // namespace

CVideoCDXml::CVideoCDXml() {
    // volumeId_ has no initializer; without this call PvdSection would print unset bytes.
    SetVolumeId("no_volume");
}

CVideoCDXml::~CVideoCDXml() = default;

void CVideoCDXml::SetVolumeId(std::string_view label) {
    // At most 127 of the 128 bytes are copied and the rest are zeroed, so the text stays
    // terminated. A 5-byte label leaves 123 zero bytes.
    const std::size_t n = label.size() < kVolumeIdChars ? label.size() : kVolumeIdChars;
    std::memcpy(volumeId_, label.data(), n);
    std::memset(volumeId_ + n, 0, sizeof volumeId_ - n);
}

std::string CVideoCDXml::FormatIndented(int indent, const char* format, ...) {
    // A negative indent means no blanks; cast to size_t it would ask for a huge string.
    std::string text(indent > 0 ? static_cast<std::size_t>(indent) : 0, ' ');
    va_list args;
    va_start(args, format);
    va_list copy;
    // The measuring call uses up its argument list, so it gets a copy and args stays fresh for the
    // real one.
    va_copy(copy, args);
    const int n = std::vsnprintf(nullptr, 0, format, copy);
    va_end(copy);
    if (n > 0) {
        const std::size_t start = text.size();
        // One byte more than the text, for the terminator vsnprintf writes; the second resize
        // takes it off. Indent 4 and 9 characters grow to 14 and end at 13.
        text.resize(start + static_cast<std::size_t>(n) + 1);
        std::vsnprintf(text.data() + start, static_cast<std::size_t>(n) + 1, format, args);
        text.resize(start + static_cast<std::size_t>(n));
    }
    va_end(args);
    return text;
}

std::string CVideoCDXml::InfoSection(int indent) const {
    const int count = static_cast<int>(items_.size());
    return FormatIndented(indent + 2, "<info>\r\n") +
           FormatIndented(indent + 4, "<album-id/>\r\n") +
           FormatIndented(indent + 4, "<volume-count>%d</volume-count>\r\n", count) +
           FormatIndented(indent + 4, "<volume-number>%d</volume-number>\r\n", count) +
           FormatIndented(indent + 4, "<restriction>%d</restriction>\r\n", 0) +
           FormatIndented(indent + 2, "</info>\r\n");
}

std::string CVideoCDXml::PvdSection(int indent) const {
    return FormatIndented(indent + 2, "<pvd>\r\n") +
           FormatIndented(indent + 4, "<volume-id>%s</volume-id>\r\n", volumeId_) +
           FormatIndented(indent + 4, "<system-id>%s</system-id>\r\n", "CD-RTOS CD-BRIDGE") +
           FormatIndented(indent + 4, "<application-id>%s</application-id>\r\n",
                          applicationId_.c_str()) +
           FormatIndented(indent + 4, "<preparer-id/>\r\n") +
           FormatIndented(indent + 4, "<publisher-id>%s</publisher-id>\r\n", publisherId_.c_str()) +
           FormatIndented(indent + 2, "</pvd>\r\n");
}

std::string CVideoCDXml::SequenceItemsSection(int indent) const {
    std::string text = FormatIndented(indent + 2, "<sequence-items>\r\n");
    for (std::size_t i = 0; i < items_.size(); ++i) {
        // The id comes from the position, counted from 0, so the second file is "seq_1_movie" and
        // a file listed twice still gets two ids.
        text += FormatIndented(indent + 4, "<sequence-item src=\"%s\" id=\"seq_%d_movie\"/>\r\n",
                               EscapeText(items_[i]).c_str(), static_cast<int>(i));
    }
    return text + FormatIndented(indent + 2, "</sequence-items>\r\n");
}

// Replacements go straight to the output and are not scanned again, so "a&b" becomes "a&#038;b"
// and the new ampersand stays as it is.
std::string CVideoCDXml::EscapeText(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    for (const char ch : text) {
        // Where char is signed, byte 233 would read as -23 and match no entry.
        const auto value = static_cast<unsigned char>(ch);
        const char* replacement = nullptr;
        for (const Escape& e : kEscapes) {
            if (e.value == value) {
                replacement = e.text;
                break;
            }
        }
        if (replacement != nullptr) {
            out += replacement;
        } else {
            out += ch;
        }
    }
    return out;
}

int CVideoCDXml::SaveText(const std::string& path, const std::string& text) {
    if (path.empty()) {
        return 0;
    }
    std::FILE* file = std::fopen(path.c_str(), "wb");
    if (file == nullptr) {
        return 0;
    }
    // A short count is returned as it is; WriteDescription compares it with the text's length.
    const std::size_t written = std::fwrite(text.data(), 1, text.size(), file);
    // Bytes still in the buffer when the disk fills were never written.
    if (std::fclose(file) != 0) {
        return 0;
    }
    return static_cast<int>(written);
}

int CVideoCDXml::WriteDescription(const std::string& path) {
    // kind_ is a public field, so it is checked before it indexes kKinds. A bad value returns
    // before the file is opened, which leaves an existing one untouched.
    if (kind_ < 1 || kind_ > 5) {
        return -1;
    }
    const KindNames& names = kKinds[kind_ - 1];
    std::string text = "<?xml version=\"1.0\"?>\r\n";
    text += std::string("<!DOCTYPE videocd PUBLIC \"-//GNU//DTD VideoCD//EN\" \"") +
            kVideoCdDtdSystemId + "\">\r\n";
    // The formatted part begins with the quote that closes the xmlns value.
    text += std::string("<videocd xmlns=\"") + kVideoCdNamespace +
            FormatIndented(0, "\" class=\"%s\" version=\"%s\">\r\n", names.kind, names.version);
    text += InfoSection(0);
    text += PvdSection(0);
    text += SequenceItemsSection(0);
    text += "</videocd>\r\n";
    // Only the whole text is a description; a short write is a failure too.
    return SaveText(path, text) == static_cast<int>(text.size()) && !text.empty() ? 0 : -1;
}
