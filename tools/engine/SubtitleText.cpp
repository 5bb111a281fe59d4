/*
 * Turns a subtitle file into UTF-8 text and stores that text as a copy in a private folder.
 * SubtitleText::Write checks and reads the source, passes its bytes to SubtitleTextAsUtf8 and
 * leaves the copy's name in path_. The encoding is settled in a fixed order: a byte-order mark
 * first, then validity as UTF-8, then the caller's code page through iconv. IsValidUtf8 therefore
 * serves twice, to recognise the input and to check what iconv gave, while AppendUtf8 encodes
 * whatever is decoded here by hand.
 */
#include "SubtitleText.h"

#include <iconv.h>

#include <cerrno>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iterator>

#include "Identify.h"

namespace {

constexpr std::string_view kReplacement = "\xEF\xBF\xBD";
// Far beyond any subtitle file; a larger one is no text to burn in.
constexpr std::uintmax_t kLargestFile = 64u << 20;

// Expects the byte-order mark to be gone already. The loop takes whole two-byte units only, so an
// odd last byte is left over and becomes one U+FFFD.
std::string FromUtf16(std::string_view bytes, bool bigEndian) {
    auto unit = [&](std::size_t at) {
        const auto a = static_cast<unsigned char>(bytes[at]);
        const auto b = static_cast<unsigned char>(bytes[at + 1]);
        return static_cast<uint32_t>(bigEndian ? (a << 8) | b : (b << 8) | a);
    };
    std::string out;
    for (std::size_t i = 0; i + 1 < bytes.size(); i += 2) {
        const uint32_t u = unit(i);
        // The second bound makes sure that the low half is there in full before it is read. D83D
        // DE00 gives 0x10000 + (0x3D << 10) + 0x200 = 0x1F600.
        if (u >= 0xD800 && u < 0xDC00 && i + 3 < bytes.size()) {
            const uint32_t low = unit(i + 2);
            if (low >= 0xDC00 && low < 0xE000) {
                AppendUtf8(0x10000 + ((u - 0xD800) << 10) + (low - 0xDC00), &out);
                // Together with the loop's own step this passes all four bytes of the pair.
                i += 2;
                continue;
            }
        }
        AppendUtf8(u, &out);  // a lone surrogate becomes the replacement
    }
    if (bytes.size() % 2 != 0) {
        out += kReplacement;
    }
    return out;
}

// Each byte as the letter of the same number: what a code page iconv does not know gives.
std::string FromLatin1(std::string_view bytes) {
    std::string out;
    for (char c : bytes) {
        AppendUtf8(static_cast<unsigned char>(c), &out);
    }
    return out;
}

std::string FromCodePage(std::string_view bytes, const std::string& codePage) {
    const iconv_t cd = ::iconv_open("UTF-8", codePage.c_str());
    if (cd == reinterpret_cast<iconv_t>(-1)) {
        return FromLatin1(bytes);
    }
    std::string out;
    // iconv's signature wants a non-const pointer, but it only reads the input.
    char* in = const_cast<char*>(bytes.data());
    std::size_t inLeft = bytes.size();
    char buffer[4096];
    while (inLeft > 0) {
        char* to = buffer;
        std::size_t toLeft = sizeof buffer;
        // iconv moves in and inLeft past what it converted. E2BIG only means that the buffer is
        // full: its content is already saved, and the next round offers it empty again.
        const std::size_t r = ::iconv(cd, &in, &inLeft, &to, &toLeft);
        out.append(buffer, static_cast<std::size_t>(to - buffer));
        if (r != static_cast<std::size_t>(-1) || errno == E2BIG) {
            continue;
        }
        // A byte the code page has no letter for, or a sequence cut at the end.
        out += kReplacement;
        // Dropping exactly one byte guarantees progress, so the loop ends on any input. The reset
        // after it clears a shift state the bad sequence may have left.
        ++in;
        --inLeft;
        ::iconv(cd, nullptr, nullptr, nullptr, nullptr);
    }
    ::iconv_close(cd);
    // Callers are promised valid UTF-8, so if the converted text fails the check, all of the
    // original bytes are read again as Latin-1.
    return IsValidUtf8(out) ? out : FromLatin1(bytes);
}

}  // namespace

// The first test removes what UTF-8 may not hold, so the branches below need only the size. U+20AC
// takes the three-byte form E2 82 AC.
void AppendUtf8(uint32_t cp, std::string* out) {
    if (cp > 0x10FFFF || (cp >= 0xD800 && cp < 0xE000)) {
        *out += kReplacement;
    } else if (cp < 0x80) {
        *out += static_cast<char>(cp);
    } else if (cp < 0x800) {
        *out += static_cast<char>(0xC0 | (cp >> 6));
        *out += static_cast<char>(0x80 | (cp & 0x3F));
    } else if (cp < 0x10000) {
        *out += static_cast<char>(0xE0 | (cp >> 12));
        *out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
        *out += static_cast<char>(0x80 | (cp & 0x3F));
    } else {
        *out += static_cast<char>(0xF0 | (cp >> 18));
        *out += static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
        *out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
        *out += static_cast<char>(0x80 | (cp & 0x3F));
    }
}

bool IsValidUtf8(std::string_view bytes) {
    std::size_t i = 0;
    while (i < bytes.size()) {
        const auto c = static_cast<unsigned char>(bytes[i]);
        int more = 0;
        uint32_t cp = 0;
        if (c < 0x80) {
            ++i;
            // C0 and C1 are left out because they could only begin overlong two-byte forms; a
            // stray continuation byte or a lead from F5 up also ends in the last branch.
            continue;
        } else if (c >= 0xC2 && c < 0xE0) {
            more = 1;
            cp = c & 0x1F;
        } else if (c >= 0xE0 && c < 0xF0) {
            more = 2;
            cp = c & 0x0F;
        } else if (c >= 0xF0 && c < 0xF5) {
            more = 3;
            cp = c & 0x07;
        } else {
            return false;
        }
        // The index of the last continuation byte must lie inside the text, so a sequence cut at
        // the end is invalid.
        if (i + static_cast<std::size_t>(more) >= bytes.size()) {
            return false;
        }
        for (int k = 1; k <= more; ++k) {
            const auto d = static_cast<unsigned char>(bytes[i + static_cast<std::size_t>(k)]);
            if ((d & 0xC0) != 0x80) {
                return false;
            }
            cp = (cp << 6) | (d & 0x3F);
        }
        // These need the whole value: E0 80 80 decodes to 0, which is overlong, and F4 90 80 80 to
        // 0x110000, which is past the limit.
        const bool overlong = (more == 2 && cp < 0x800) || (more == 3 && cp < 0x10000);
        if (overlong || (cp >= 0xD800 && cp < 0xE000) || cp > 0x10FFFF) {
            return false;
        }
        i += static_cast<std::size_t>(more) + 1;
    }
    return true;
}

std::string SubtitleTextAsUtf8(std::string_view bytes, const std::string& codePage) {
    // The mark is itself valid UTF-8, so without this branch it would stay in the text. Damaged
    // bytes after it go through iconv from UTF-8 to UTF-8, which replaces just those.
    if (bytes.starts_with("\xEF\xBB\xBF")) {
        const std::string_view rest = bytes.substr(3);
        return IsValidUtf8(rest) ? std::string(rest) : FromCodePage(rest, "UTF-8");
    }
    if (bytes.starts_with("\xFF\xFE")) {
        return FromUtf16(bytes.substr(2), false);
    }
    if (bytes.starts_with("\xFE\xFF")) {
        return FromUtf16(bytes.substr(2), true);
    }
    // Text in a legacy code page is almost never also valid UTF-8 once it holds a letter past
    // ASCII; pure ASCII reads the same either way.
    if (IsValidUtf8(bytes)) {
        return std::string(bytes);
    }
    return FromCodePage(bytes, codePage);
}

bool SubtitleText::Write(const std::string& file, const std::string& codePage, std::string* error) {
    std::error_code ec;
    const std::uintmax_t size = std::filesystem::file_size(file, ec);
    // The size is tested before anything is read, so an oversized file is never loaded into
    // memory.
    if (!IsRegularFile(file) || ec || size > kLargestFile) {
        *error = "cannot read the subtitle file " + file;
        return false;
    }
    std::ifstream in(file, std::ios::binary);
    const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    // A file that did not open has failbit without eofbit and is caught here.
    if (!in.good() && !in.eof()) {
        *error = "cannot read the subtitle file " + file;
        return false;
    }
    if (!folder_.Create("subtitle", error)) {
        return false;
    }
    // The reader is chosen by the extension as much as by the text: keep it, in plain letters.
    std::string extension;
    // ".SRT" gives "SRT": the dot goes, the case stays. A name with no usable extension gets "srt"
    // below.
    for (char c : std::filesystem::path(file).extension().string()) {
        if ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9')) {
            extension += c;
        }
    }
    path_ = folder_.path() + "subtitle." + (extension.empty() ? "srt" : extension);
    const std::string text = SubtitleTextAsUtf8(bytes, codePage);
    std::ofstream out(path_, std::ios::binary | std::ios::trunc);
    out.write(text.data(), static_cast<std::streamsize>(text.size()));
    // Closing flushes the last buffered bytes, so a full disk may show only now; the test has to
    // come after it.
    out.close();
    if (!out) {
        *error = "cannot write the subtitle copy " + path_;
        return false;
    }
    return true;
}
