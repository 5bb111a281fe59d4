/*
 * Supports making a video CD image with vcdxbuild: it turns command-line options into a request
 * and the tool's argument list, and the tool's output lines into records and percentages. Each
 * output line is parsed as a small XML document of its own, with expat's callbacks filling one
 * LineReader. Separate helpers list the source files named in a description and shorten the path
 * in the cue sheet. Only ScanProgress keeps state between calls: it remembers the order in which
 * items first appeared.
 */
#include "VcdImage.h"

#include <expat.h>

#include <charconv>
#include <cstdint>

namespace {

// Keeps the slash: "/a/b.bin" gives "/a/", and a bare name gives an empty string.
std::string FolderOf(const std::string& path) {
    const std::size_t slash = path.rfind('/');
    return slash == std::string::npos ? std::string() : path.substr(0, slash + 1);
}

// The value of name="..." in an element, raw; false when absent.
bool Attribute(std::string_view element, std::string_view name, std::string_view* value) {
    // The leading space keeps the name from matching the tail of a longer one, as "src" would in
    // "xsrc".
    const std::string key = " " + std::string(name) + "=\"";
    const std::size_t at = element.find(key);
    if (at == std::string_view::npos) {
        return false;
    }
    const std::size_t start = at + key.size();
    const std::size_t end = element.find('"', start);
    if (end == std::string_view::npos) {
        return false;
    }
    *value = element.substr(start, end - start);
    return true;
}

// Text that does not start with a number, or whose number overflows, gives 0; whatever follows the
// digits is ignored, so "12ab" gives 12.
int64_t Number(std::string_view text) {
    int64_t value = 0;
    std::from_chars(text.data(), text.data() + text.size(), value);
    return value;
}

// Does no range check: DecodeXmlText passes only codes from 256 to 0x10FFFF.
void AppendUtf8(std::string& out, uint32_t code) {
    if (code < 0x80) {
        out += static_cast<char>(code);
    } else if (code < 0x800) {
        out += static_cast<char>(0xC0 | (code >> 6));
        out += static_cast<char>(0x80 | (code & 0x3F));
    } else if (code < 0x10000) {
        out += static_cast<char>(0xE0 | (code >> 12));
        out += static_cast<char>(0x80 | ((code >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (code & 0x3F));
    } else {
        out += static_cast<char>(0xF0 | (code >> 18));
        out += static_cast<char>(0x80 | ((code >> 12) & 0x3F));
        out += static_cast<char>(0x80 | ((code >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (code & 0x3F));
    }
}

}  // namespace

// A repeated option overwrites the earlier value, and -sfm may be left out. On false the request
// may already be partly filled.
bool ParseVcdImageArguments(const std::vector<std::string>& args, VcdImageRequest* request,
                            std::string* error) {
    for (std::size_t i = 0; i < args.size(); ++i) {
        const std::string& a = args[i];
        if (a == "-p") {
            request->progress = true;
            continue;
        }
        // Every option here takes a value; a null field marks an unknown one.
        std::string* field = a == "-sfm" ? &request->blockName
                             : a == "-x" ? &request->description
                             : a == "-c" ? &request->cueFile
                             : a == "-b" ? &request->binFile
                                         : nullptr;
        if (field == nullptr) {
            *error = "unknown option " + a;
            return false;
        }
        if (i + 1 == args.size()) {
            *error = a + " needs a value";
            return false;
        }
        *field = args[++i];
    }
    if (request->description.empty() || request->cueFile.empty() || request->binFile.empty()) {
        *error = "-x, -c and -b are needed";
        return false;
    }
    return true;
}

// The "--" ends the options, so a description whose name begins with '-' is still taken as a file.
std::vector<std::string> VcdxbuildArgv(const VcdImageRequest& request) {
    // Latin-1 maps every byte of the description to the same byte of a file name, so the
    // writer's byte-wise escapes and raw UTF-8 names both reach the right files.
    return {"vcdxbuild",
            "--gui",
            "--progress",
            "--filename-encoding=ISO-8859-1",
            "--cue-file=" + request.cueFile,
            "--bin-file=" + request.binFile,
            "--",
            request.description};
}

namespace {

// expat reads the line as ISO-8859-1, so any byte is a character and comes back as its code
// point in UTF-8; those below 256 are turned back into the bytes they were, as references below
// 256 are (file names are bytes), and others stay UTF-8.
std::string Bytes(const char* utf8) {
    std::string out;
    // A null pointer gives an empty string, so the result of FindAttribute can be passed straight
    // in.
    for (const char* p = utf8; p != nullptr && *p != 0;) {
        const auto lead = static_cast<unsigned char>(*p);
        // C3 A9 gives (3 << 6) | 0x29 = 0xE9, a single byte again, while C4 80 gives 0x100 and
        // keeps both bytes. Longer sequences fall to the other branch and are copied byte by byte.
        if ((lead & 0xE0) == 0xC0 && p[1] != 0) {
            const uint32_t code =
                ((lead & 0x1Fu) << 6) | (static_cast<unsigned char>(p[1]) & 0x3Fu);
            if (code < 256) {
                out += static_cast<char>(code);
            } else {
                out.append(p, 2);
            }
            p += 2;
        } else {
            out += *p++;
        }
    }
    return out;
}

// State of one line's parse, reached by the callbacks through expat's user data. It holds the
// parser so that OnDoctype can stop it, and line points at the caller's record. sawRoot ends up
// true only for a root element known here.
struct LineReader {
    XML_Parser parser = nullptr;
    VcdxbuildLine* line = nullptr;
    int depth = 0;
    bool sawRoot = false;
    bool inLog = false;
    std::string text;  // of a log, as expat gives it
};

// expat passes names and values in turn, closed by a null. The returned pointer is valid only
// during the callback, so callers copy the value at once.
const char* FindAttribute(const XML_Char** attributes, std::string_view name) {
    for (int i = 0; attributes[i] != nullptr && attributes[i + 1] != nullptr; i += 2) {
        if (name == attributes[i]) {
            return attributes[i + 1];
        }
    }
    return nullptr;
}

void OnStart(void* data, const XML_Char* name, const XML_Char** attributes) {
    auto& r = *static_cast<LineReader*>(data);
    // Only the outermost element is read. The count must rise before the early return, because
    // OnEnd lowers it for nested elements too.
    if (r.depth++ > 0) {
        return;
    }
    // Set before the attributes are looked at, so a progress element without an operation still
    // counts as recognised.
    r.sawRoot = true;
    VcdxbuildLine& line = *r.line;
    const std::string_view element = name;
    if (element == "progress") {
        const char* operation = FindAttribute(attributes, "operation");
        if (operation == nullptr) {
            return;
        }
        const std::string_view op = operation;
        line.kind = op == "scan"    ? VcdxbuildLine::Kind::Scan
                    : op == "write" ? VcdxbuildLine::Kind::Write
                                    : VcdxbuildLine::Kind::Other;
        // A missing attribute leaves an empty id here, and 0 for the two numbers below.
        line.id = Bytes(FindAttribute(attributes, "id"));
        line.position = Number(Bytes(FindAttribute(attributes, "position")));
        line.size = Number(Bytes(FindAttribute(attributes, "size")));
    } else if (element == "log") {
        line.kind = VcdxbuildLine::Kind::Log;
        line.level = Bytes(FindAttribute(attributes, "level"));
        r.inLog = true;
    } else {
        r.sawRoot = false;  // not vcdxbuild's: shown as it is
    }
}

void OnEnd(void* data, const XML_Char*) {
    --static_cast<LineReader*>(data)->depth;
}

// expat may deliver one text in several pieces, so they are gathered here and converted once after
// the parse.
void OnText(void* data, const XML_Char* text, int length) {
    auto& r = *static_cast<LineReader*>(data);
    if (r.inLog) {
        r.text.append(text, static_cast<std::size_t>(length));
    }
}

// A document type could define entities that grow the text without bound: no line needs one.
void OnDoctype(void* data, const XML_Char*, const XML_Char*, const XML_Char*, int) {
    // XML_FALSE makes the stop final: XML_Parse then reports an error, and the line is shown as
    // plain text.
    XML_StopParser(static_cast<LineReader*>(data)->parser, XML_FALSE);
}

}  // namespace

VcdxbuildLine ParseVcdxbuildLine(std::string_view line) {
    VcdxbuildLine parsed;
    // An XML declaration must stand at the very start, so leading spaces go first. A line that is
    // empty or all spaces returns a default record.
    const std::size_t start = line.find_first_not_of(' ');
    if (start == std::string_view::npos) {
        return parsed;
    }
    line.remove_prefix(start);
    LineReader reader;
    reader.line = &parsed;
    // An encoding given here overrides any that the line itself declares.
    reader.parser = XML_ParserCreate("ISO-8859-1");
    if (reader.parser == nullptr) {
        parsed.text = line;
        return parsed;
    }
    XML_SetUserData(reader.parser, &reader);
    XML_SetElementHandler(reader.parser, OnStart, OnEnd);
    XML_SetCharacterDataHandler(reader.parser, OnText);
    XML_SetStartDoctypeDeclHandler(reader.parser, OnDoctype);
    // XML_Parse takes the length as an int, so the size is tested before the cast. XML_TRUE says
    // that the line is the whole document, which makes an unclosed element an error.
    const bool read = line.size() <= static_cast<std::size_t>(INT32_MAX) &&
                      XML_Parse(reader.parser, line.data(), static_cast<int>(line.size()),
                                XML_TRUE) == XML_STATUS_OK;
    XML_ParserFree(reader.parser);
    // The callbacks may have filled some fields before the error came, so the record is started
    // afresh.
    if (!read || !reader.sawRoot) {
        // Not one of vcdxbuild's elements: its plain text (a warning, a broken line).
        parsed = VcdxbuildLine{};
        parsed.text = line;
        return parsed;
    }
    if (parsed.kind == VcdxbuildLine::Kind::Log) {
        parsed.text = Bytes(reader.text.c_str());
    }
    return parsed;
}

// One pass, so nothing is decoded twice: "&amp;lt;" gives "&lt;". A reference that is unknown or
// malformed stays as it is written.
std::string DecodeXmlText(std::string_view text) {
    static const std::pair<std::string_view, char> kNamed[] = {
        {"&amp;", '&'}, {"&lt;", '<'}, {"&gt;", '>'}, {"&quot;", '"'}, {"&apos;", '\''}};
    std::string out;
    for (std::size_t i = 0; i < text.size();) {
        if (text[i] != '&') {
            out += text[i++];
            continue;
        }
        bool done = false;
        for (const auto& [name, ch] : kNamed) {
            if (text.substr(i, name.size()) == name) {
                out += ch;
                i += name.size();
                done = true;
                break;
            }
        }
        const std::size_t semi = text.find(';', i);
        if (!done && text.substr(i, 2) == "&#" && semi != std::string_view::npos) {
            const bool hex = i + 2 < text.size() && (text[i + 2] == 'x' || text[i + 2] == 'X');
            const char* first = text.data() + i + (hex ? 3 : 2);
            uint32_t code = 0;
            // The digits must reach exactly to the semicolon: "&#xE9;" gives 0xE9, but "&#12x;"
            // and "&#;" are refused.
            const auto [end, ec] = std::from_chars(first, text.data() + semi, code, hex ? 16 : 10);
            if (ec == std::errc() && end == text.data() + semi && end != first &&
                code <= 0x10FFFF) {
                // Codes below 256 stand for single bytes of a file name, so "&#195;&#169;" yields
                // C3 A9, the two bytes of one UTF-8 letter.
                if (code < 256) {
                    out += static_cast<char>(code);
                } else {
                    AppendUtf8(out, code);
                }
                i = semi + 1;
                done = true;
            }
        }
        if (!done) {
            out += text[i++];
        }
    }
    return out;
}

// Searches the text rather than parsing it, and returns the names in document order. An element
// without a src adds nothing, so the list may be shorter than the number of items.
std::vector<std::string> DescriptionSources(std::string_view xml) {
    constexpr std::string_view kItem = "<sequence-item ";
    std::vector<std::string> sources;
    for (std::size_t at = xml.find(kItem); at != std::string_view::npos;) {
        // The element ends at the first '>' outside its quoted values: a file name may hold one.
        std::size_t end = at + kItem.size();
        // quote holds the mark that opened the current value, and only the same mark closes it.
        // With src="a>b.mpg" the '>' inside the value is passed over.
        for (char quote = 0; end < xml.size() && (quote != 0 || xml[end] != '>'); ++end) {
            if (quote == 0 && (xml[end] == '"' || xml[end] == '\'')) {
                quote = xml[end];
            } else if (xml[end] == quote) {
                quote = 0;
            }
        }
        // The last element was never closed, so it is dropped and the search ends.
        if (end == xml.size()) {
            break;
        }
        std::string_view src;
        if (Attribute(xml.substr(at, end - at), "src", &src)) {
            sources.push_back(DecodeXmlText(src));
        }
        at = xml.find(kItem, end);
    }
    return sources;
}

// The sizes must be in the order in which the scan first names the items, because Percent pairs
// them by position.
ScanProgress::ScanProgress(std::vector<int64_t> itemSizes) : sizes_(std::move(itemSizes)) {
    for (const int64_t s : sizes_) {
        total_ += s;
    }
}

int ScanProgress::Percent(const std::string& id, int64_t position, int64_t size) {
    // A new id gets the next number, starting at 0, and a known one keeps its own. This comes
    // before the size test so that an item without a size still takes its place.
    const auto found = index_.emplace(id, index_.size()).first;
    const std::size_t item = found->second;
    if (size <= 0) {
        return 0;
    }
    // In 128 bits: the numbers come from the tool's text and may be any 64-bit value.
    __int128 done = 0, total = size;
    // The overall figure is used only if the reported size matches the expected one; otherwise the
    // result covers this item alone. With sizes 100 and 300, position 150 of the second gives (100
    // + 150) * 100 / 400 = 62.
    if (total_ > 0 && item < sizes_.size() && sizes_[item] == size) {
        for (std::size_t i = 0; i < item; ++i) {
            done += sizes_[i];
        }
        total = total_;
    }
    const __int128 percent = (done + position) * 100 / total;
    // A negative position, or one past the size, is held within 0 to 100.
    return percent > 100 ? 100 : percent < 0 ? 0 : static_cast<int>(percent);
}

int WritePercent(int64_t position, int64_t size) {
    if (size <= 0 || position <= 0) {
        return 0;
    }
    // The product is taken in 128 bits because position * 100 can overflow 64; 1 of 3 gives 33.
    return position >= size ? 100 : static_cast<int>(static_cast<__int128>(position) * 100 / size);
}

// With both files in "/out/", FILE "/out/a.bin" becomes FILE "a.bin". The sheet comes back
// unchanged if binPath has no folder, if the folders differ as text, or if that entry is not
// found.
std::string CueWithRelativeBin(const std::string& cue, const std::string& cuePath,
                               const std::string& binPath) {
    const std::string folder = FolderOf(binPath);
    if (folder.empty() || folder != FolderOf(cuePath)) {
        return cue;
    }
    const std::string from = "FILE \"" + binPath + "\"";
    const std::size_t at = cue.find(from);
    if (at == std::string::npos) {
        return cue;
    }
    std::string out = cue;
    out.replace(at, from.size(), "FILE \"" + binPath.substr(folder.size()) + "\"");
    return out;
}
