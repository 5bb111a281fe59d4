#include "VcdImage.h"

#include <charconv>

namespace {

std::string FolderOf(const std::string& path) {
    const std::size_t slash = path.rfind('/');
    return slash == std::string::npos ? std::string() : path.substr(0, slash + 1);
}

// The value of name="..." in an element, raw; false when absent.
bool Attribute(std::string_view element, std::string_view name, std::string_view* value) {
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

int64_t Number(std::string_view text) {
    int64_t value = 0;
    std::from_chars(text.data(), text.data() + text.size(), value);
    return value;
}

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

bool ParseVcdImageArguments(const std::vector<std::string>& args, VcdImageRequest* request,
                            std::string* error) {
    for (std::size_t i = 0; i < args.size(); ++i) {
        const std::string& a = args[i];
        if (a == "-p") {
            request->progress = true;
            continue;
        }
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

VcdxbuildLine ParseVcdxbuildLine(std::string_view line) {
    VcdxbuildLine parsed;
    const std::size_t start = line.find_first_not_of(' ');
    if (start == std::string_view::npos) {
        return parsed;
    }
    line.remove_prefix(start);
    std::string_view value;
    if (line.starts_with("<progress ")) {
        if (!Attribute(line, "operation", &value)) {
            return parsed;
        }
        parsed.kind = value == "scan"    ? VcdxbuildLine::Kind::Scan
                      : value == "write" ? VcdxbuildLine::Kind::Write
                                         : VcdxbuildLine::Kind::Other;
        if (Attribute(line, "id", &value)) {
            parsed.id = DecodeXmlText(value);
        }
        if (Attribute(line, "position", &value)) {
            parsed.position = Number(value);
        }
        if (Attribute(line, "size", &value)) {
            parsed.size = Number(value);
        }
    } else if (line.starts_with("<log ")) {
        const std::size_t open = line.find('>');
        const std::size_t close = line.rfind("</log>");
        if (open == std::string_view::npos || close == std::string_view::npos || close < open) {
            return parsed;
        }
        parsed.kind = VcdxbuildLine::Kind::Log;
        if (Attribute(line.substr(0, open), "level", &value)) {
            parsed.level = value;
        }
        parsed.text = DecodeXmlText(line.substr(open + 1, close - open - 1));
    } else {
        parsed.text = line;
    }
    return parsed;
}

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
            const auto [end, ec] = std::from_chars(first, text.data() + semi, code, hex ? 16 : 10);
            if (ec == std::errc() && end == text.data() + semi && end != first &&
                code <= 0x10FFFF) {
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

std::vector<std::string> DescriptionSources(std::string_view xml) {
    constexpr std::string_view kItem = "<sequence-item ";
    std::vector<std::string> sources;
    for (std::size_t at = xml.find(kItem); at != std::string_view::npos;) {
        // The element ends at the first '>' outside its quoted values: a file name may hold one.
        std::size_t end = at + kItem.size();
        for (char quote = 0; end < xml.size() && (quote != 0 || xml[end] != '>'); ++end) {
            if (quote == 0 && (xml[end] == '"' || xml[end] == '\'')) {
                quote = xml[end];
            } else if (xml[end] == quote) {
                quote = 0;
            }
        }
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

ScanProgress::ScanProgress(std::vector<int64_t> itemSizes) : sizes_(std::move(itemSizes)) {
    for (const int64_t s : sizes_) {
        total_ += s;
    }
}

int ScanProgress::Percent(const std::string& id, int64_t position, int64_t size) {
    const auto found = index_.emplace(id, index_.size()).first;
    const std::size_t item = found->second;
    if (size <= 0) {
        return 0;
    }
    // In 128 bits: the numbers come from the tool's text and may be any 64-bit value.
    __int128 done = 0, total = size;
    if (total_ > 0 && item < sizes_.size() && sizes_[item] == size) {
        for (std::size_t i = 0; i < item; ++i) {
            done += sizes_[i];
        }
        total = total_;
    }
    const __int128 percent = (done + position) * 100 / total;
    return percent > 100 ? 100 : percent < 0 ? 0 : static_cast<int>(percent);
}

int WritePercent(int64_t position, int64_t size) {
    if (size <= 0 || position <= 0) {
        return 0;
    }
    return position >= size ? 100 : static_cast<int>(static_cast<__int128>(position) * 100 / size);
}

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
