/*
 * Turns the tool's arguments into a DvdImageRequest, the request into dvdauthor's argument list
 * and a video format, and dvdauthor's output lines into progress. Parsing has to succeed first:
 * its checks leave a request either with -T and no titles or with at least one title, and
 * VideoFormatFor takes the first title on the strength of that. The functions keep no state
 * between calls; what they share travels in the request.
 */
#include "DvdImage.h"

#include "platform/FileOperations.h"

#include <charconv>
#include <fstream>

namespace {

// Decided by the text before the first 'x' alone, so "720x576" and "720xfull" both count, while
// "x576" and "ntsc" do not.
bool IsPictureSize(std::string_view token) {
    const std::size_t x = token.find('x');
    if (x == 0 || x == std::string_view::npos) {
        return false;
    }
    for (std::size_t i = 0; i < x; ++i) {
        if (token[i] < '0' || token[i] > '9') {
            return false;
        }
    }
    return true;
}

// Digits only: dvdauthor writes no signs.
bool ReadInt(std::string_view text, std::size_t* pos, int* value) {
    // Tested before from_chars, which would accept a minus sign for an int.
    if (*pos >= text.size() || text[*pos] < '0' || text[*pos] > '9') {
        return false;
    }
    const char* begin = text.data() + *pos;
    const auto [end, ec] = std::from_chars(begin, text.data() + text.size(), *value);
    // A number too large for int ends here too, with *pos still where it was.
    if (ec != std::errc() || end == begin) {
        return false;
    }
    *pos = static_cast<std::size_t>(end - text.data());
    return true;
}

}  // namespace

bool ParseDvdImageArguments(const std::vector<std::string>& args, DvdImageRequest* request,
                            std::string* error) {
    std::string chapters;
    for (std::size_t i = 0; i < args.size(); ++i) {
        const std::string& a = args[i];
        if (a == "-T") {
            request->toc = true;
            continue;
        }
        // Checked before the value is looked for, so an unknown option at the end is reported as
        // unknown and not as lacking a value.
        if (a != "-sfm" && a != "-o" && a != "-v" && a != "-a" && a != "-c" && a != "-f") {
            *error = "unknown option " + a;
            return false;
        }
        if (i + 1 == args.size()) {
            *error = a + " needs a value";
            return false;
        }
        // The next argument is taken as it stands, even if it looks like an option. A repeated
        // option replaces the earlier value, except -f, which adds a title.
        const std::string& value = args[++i];
        if (a == "-sfm") {
            request->blockName = value;
        } else if (a == "-o") {
            request->outputFolder = value;
        } else if (a == "-v") {
            request->video = value;
        } else if (a == "-a") {
            request->audio = value;
        } else if (a == "-c") {
            chapters = value;
        } else {
            // Chapters belong to the next file only.
            request->titles.push_back({chapters, value});
            chapters.clear();
        }
    }
    if (request->outputFolder.empty()) {
        *error = "no output folder (-o)";
        return false;
    }
    if (request->toc && !request->titles.empty()) {
        *error = "-T takes no title files";
        return false;
    }
    // VideoFormatFor calls titles.front() without -T, which needs this check.
    if (!request->toc && request->titles.empty()) {
        *error = "no title files (-f)";
        return false;
    }
    return true;
}

std::string DvdAuthorVideoOptions(std::string_view video) {
    std::string kept;
    std::size_t start = 0;
    // With <= the text after a final '+' is still looked at, as an empty token; the last round
    // sets start to size + 1 and ends the loop. "720x576+pal++16:9" becomes "pal+16:9".
    while (start <= video.size()) {
        std::size_t end = video.find('+', start);
        if (end == std::string_view::npos) {
            end = video.size();
        }
        const std::string_view token = video.substr(start, end - start);
        if (!token.empty() && !IsPictureSize(token)) {
            if (!kept.empty()) {
                kept += '+';
            }
            kept += token;
        }
        start = end + 1;
    }
    return kept;
}

std::vector<std::string> DvdAuthorArgv(const DvdImageRequest& request,
                                       const std::vector<std::string>& openNames) {
    std::vector<std::string> argv = {"dvdauthor", "-o", request.outputFolder};
    if (request.toc) {
        argv.push_back("-T");
        return argv;
    }
    const std::string video = DvdAuthorVideoOptions(request.video);
    for (std::size_t i = 0; i < request.titles.size(); ++i) {
        argv.push_back("-t");
        // The video and audio options are written once, after the first -t, while chapters go with
        // their own title. Two files with video "pal" give: -t -v pal -f first -t -f second.
        if (i == 0 && !video.empty()) {
            argv.insert(argv.end(), {"-v", video});
        }
        if (i == 0 && !request.audio.empty()) {
            argv.insert(argv.end(), {"-a", request.audio});
        }
        if (!request.titles[i].chapters.empty()) {
            argv.insert(argv.end(), {"-c", request.titles[i].chapters});
        }
        // openNames needs an entry for each title, in the same order; main builds it that way.
        argv.insert(argv.end(), {"-f", openNames[i]});
    }
    return argv;
}

std::string VideoFormatForHeight(int height) {
    // The empty result makes main leave VIDEO_FORMAT as it is.
    if (height <= 0) {
        return {};
    }
    return height == 576 || height == 288 ? "PAL" : "NTSC";
}

int MpegPictureHeight(const std::string& path) {
    // A pipe or device could block or never end.
    if (!IsRegularFile(path)) {
        return 0;
    }
    std::ifstream in(path, std::ios::binary);
    // The header is looked for in the first 4 MiB. A shorter file fails the read but gcount still
    // tells what arrived, and the resize cuts off the unused zeros. A file that cannot be opened
    // leaves an empty head and so gives 0.
    std::string head(4 << 20, '\0');
    in.read(head.data(), static_cast<std::streamsize>(head.size()));
    head.resize(static_cast<std::size_t>(in.gcount()));
    // The length is given because the code starts with zero bytes, at which a plain C string would
    // end.
    const std::string_view code("\x00\x00\x01\xB3", 4);
    const std::size_t at = head.find(code);
    // The height reaches to byte at + 6, so seven bytes must be there from the start of the code.
    if (at == std::string::npos || at + 7 > head.size()) {
        return 0;
    }
    const auto b5 = static_cast<unsigned char>(head[at + 5]);
    const auto b6 = static_cast<unsigned char>(head[at + 6]);
    // Width and height are 12 bits each and share byte 5: its low half holds the top of the
    // height. For 576 that half is 2 and byte 6 is 0x40, so 512 + 64.
    return ((b5 & 0x0F) << 8) | b6;
}

std::string VideoFormatFor(const DvdImageRequest& request) {
    if (request.toc) {
        std::string folder = request.outputFolder;
        if (!folder.empty() && folder.back() != '/') {
            folder += '/';
        }
        return VideoFormatForHeight(MpegPictureHeight(folder + "VIDEO_TS/VTS_01_1.VOB"));
    }
    // "ntsc" is tried first and wins if both are given.
    for (const std::string& token : {std::string("ntsc"), std::string("pal")}) {
        // A '+' at both ends lets the search match whole entries, the first and last too:
        // "720x576+pal" is searched as "+720x576+pal+".
        const std::string video = "+" + request.video + "+";
        if (video.find("+" + token + "+") != std::string::npos) {
            return token == "pal" ? "PAL" : "NTSC";
        }
    }
    return VideoFormatForHeight(MpegPictureHeight(request.titles.front().file));
}

bool ParseDvdAuthorProgress(std::string_view line, DvdAuthorProgress* progress) {
    constexpr std::string_view kVobu = "STAT: VOBU ";
    constexpr std::string_view kFixing = "STAT: fixing VOBU at ";
    int value = 0;
    if (line.starts_with(kVobu)) {
        std::size_t at = line.find(" at ", kVobu.size());
        if (at == std::string_view::npos) {
            return false;
        }
        // Skips " at " to the digits. "STAT: VOBU 12 at 34MB" gives stage 1 with value 34; ReadInt
        // moves the position past the digits, so "MB" must follow directly.
        at += 4;
        if (!ReadInt(line, &at, &value) || line.substr(at, 2) != "MB") {
            return false;
        }
        *progress = {1, value};
        return true;
    }
    if (line.starts_with(kFixing)) {
        const std::size_t comma = line.find(", ", kFixing.size());
        if (comma == std::string_view::npos) {
            return false;
        }
        // The percentage follows the comma: "(5/20, 25%)" gives 25.
        std::size_t at = comma + 2;
        if (!ReadInt(line, &at, &value) || value > 100 || line.substr(at, 1) != "%") {
            return false;
        }
        *progress = {2, value};
        return true;
    }
    // This line ends the pass and is reported as 100, the value by which main knows that it need
    // not post the end itself.
    if (line.starts_with("STAT: fixed ")) {
        *progress = {2, 100};
        return true;
    }
    return false;
}
