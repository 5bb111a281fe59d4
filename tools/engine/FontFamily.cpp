/*
 * Finds the name record that suits best in a TrueType or OpenType file. It walks from the file
 * header to the table directory, from there to the "name" table, and then over that table's
 * records, keeping the text of the highest-ranked family entry. The file is read in pieces by
 * offset, and a piece that comes back short ends the search with "" or, in the name table, limits
 * which records can be used.
 */
#include "FontFamily.h"

#include <algorithm>
#include <cstdint>
#include <fstream>

#include "Identify.h"
#include "SubtitleText.h"

namespace {

// Big-endian read: the bytes 01 02 give 258. There is no bounds check, so the caller must have
// made sure that at + bytes lies within data; four bytes is the most that fits the result.
uint32_t ReadBig(const std::string& data, std::size_t at, int bytes) {
    uint32_t v = 0;
    for (int i = 0; i < bytes; ++i) {
        v = (v << 8) | static_cast<unsigned char>(data[at + i]);
    }
    return v;
}

}  // namespace

std::string FontFamily(const std::string& path) {
    // A pipe or device named as the font would block the run or never end.
    if (!IsRegularFile(path)) {
        return "";
    }
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        return "";
    }
    // Returns fewer bytes than asked for when the file ends early, so callers compare sizes. The
    // clear() is needed because a short read leaves the stream in a failed state, in which the
    // next seek and read would do nothing.
    auto read = [&](std::size_t offset, std::size_t length) {
        std::string data(length, '\0');
        in.clear();
        in.seekg(static_cast<std::streamoff>(offset));
        in.read(data.data(), static_cast<std::streamsize>(length));
        data.resize(static_cast<std::size_t>(in.gcount()));
        return data;
    };
    std::string header = read(0, 12);
    std::size_t base = 0;
    // A font collection holds several fonts; the four bytes at offset 12 say where the first one
    // starts, and its header replaces the collection's.
    if (header.size() == 12 && header.compare(0, 4, "ttcf") == 0) {
        const std::string first = read(12, 4);
        if (first.size() != 4) {
            return "";
        }
        base = ReadBig(first, 0, 4);
        header = read(base, 12);
    }
    if (header.size() != 12) {
        return "";
    }
    const uint32_t tables = ReadBig(header, 4, 2);
    const std::string directory = read(base + 12, tables * 16);
    if (directory.size() != tables * 16) {
        return "";
    }
    std::string names;
    for (uint32_t t = 0; t < tables; ++t) {
        if (directory.compare(t * 16, 4, "name") == 0) {
            const uint32_t length = ReadBig(directory, t * 16 + 12, 4);
            // Table offsets count from the start of the file, also inside a collection, so base is
            // not added. The length comes from the file, and the cap of 1 MiB keeps a false one
            // from asking for gigabytes.
            names = read(ReadBig(directory, t * 16 + 8, 4), std::min<uint32_t>(length, 1 << 20));
            break;
        }
    }
    if (names.size() < 6) {
        return "";
    }
    const uint32_t count = ReadBig(names, 2, 2);
    const uint32_t storage = ReadBig(names, 4, 2);
    std::string best;
    int bestRank = 0;
    // Stops at the first record that would run past the bytes read, whatever count claims.
    for (uint32_t i = 0; i < count && 6 + (i + 1) * 12 <= names.size(); ++i) {
        const std::size_t rec = 6 + i * 12;
        const uint32_t platform = ReadBig(names, rec, 2);
        const uint32_t language = ReadBig(names, rec + 4, 2);
        const uint32_t nameId = ReadBig(names, rec + 6, 2);
        const uint32_t length = ReadBig(names, rec + 8, 2);
        const std::size_t at = storage + ReadBig(names, rec + 10, 2);
        if (nameId != 1 || at + length > names.size()) {
            continue;
        }
        const bool utf16 = platform == 0 || platform == 3;
        // US English under platform 3 ranks 3, other UTF-16 names 2, single-byte names 1. On equal
        // rank the earlier record stays.
        const int rank = platform == 3 && language == 0x409 ? 3 : utf16 ? 2 : 1;
        if (rank <= bestRank) {
            continue;
        }
        std::string text;
        if (utf16) {
            for (std::size_t k = 0; k + 1 < length; k += 2) {
                // A surrogate pair takes four bytes: D83D DE00 gives 0x10000 + (0x3D << 10) +
                // 0x200 = 0x1F600.
                uint32_t cp = ReadBig(names, at + k, 2);
                // A lone surrogate becomes U+FFFD and leaves the unit after it alone.
                const uint32_t low = k + 3 < length ? ReadBig(names, at + k + 2, 2) : 0;
                if (cp >= 0xD800 && cp < 0xDC00 && low >= 0xDC00 && low < 0xE000) {
                    cp = 0x10000 + ((cp - 0xD800) << 10) + (low - 0xDC00);
                    k += 2;
                }
                AppendUtf8(cp, &text);
            }
        } else {
            // Bytes from 0x80 up depend on the record's encoding, which is not looked at here, so
            // they are dropped and the ASCII part remains.
            for (std::size_t k = 0; k < length; ++k) {
                const char c = names[at + k];
                if (static_cast<unsigned char>(c) < 0x80) {
                    text += c;
                }
            }
        }
        best = text;
        bestRank = rank;
    }
    // force_style separates its fields with commas.
    std::erase_if(best, [](char c) { return c == ',' || static_cast<unsigned char>(c) < 0x20; });
    return best;
}
