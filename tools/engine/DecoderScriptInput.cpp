/*
 * Gets the media path out of a DirectShowSource script and builds the GStreamer descriptions and
 * commands for decoding a file into a pipe. ParseDecoderScript works on text and ReadDecoderScript
 * feeds it the start of a file; FileUri makes a path into the kind of address GstDecodeCommand can
 * pass on. MoveTrimsAfterPipeInput adapts an FFmpeg command to input that cannot be seeked. The
 * functions share constants but no changing state.
 */
#include "DecoderScriptInput.h"

#include "platform/FileOperations.h"

#include <cerrno>
#include <filesystem>

#include "Identify.h"
#include "platform/PathUtils.h"

namespace {

constexpr std::string_view kPrefix = "DirectShowSource(\"";
constexpr std::string_view kPathEnd = "\",fps=";

// One branch from the decoder d to the element named sink.
std::string Branch(bool video, const std::string& sink) {
    // videorate repeats or drops frames to reach the fixed rate, so a source with uneven frame
    // times comes out regular.
    const std::string convert =
        video ? "video/x-raw ! queue ! videoconvert ! videorate ! video/x-raw,framerate=" +
                    std::to_string(kScriptFrameRate) + "/1"
              : "audio/x-raw ! queue ! audioconvert ! audioresample";
    // The queues give each branch its own threads, so one branch waiting at the muxer does not
    // hold up the other. The leading space separates the branch from the text before it.
    return " d. ! " + convert + " ! queue ! " + sink;
}

}  // namespace

std::optional<std::string> ParseDecoderScript(std::string_view text) {
    if (!text.starts_with(kPrefix)) {
        return std::nullopt;
    }
    std::string_view line = text.substr(0, text.find('\n'));
    // Scripts with Windows line ends leave a carriage return here.
    if (line.ends_with('\r')) {
        line.remove_suffix(1);
    }
    // The path may hold anything, a quote and ",fps=" too; the script's own text comes last.
    const std::size_t end = line.rfind(kPathEnd);
    // An end at the prefix's length means an empty path; one before it has matched the prefix's
    // own quote.
    if (end == std::string_view::npos || end <= kPrefix.size()) {
        return std::nullopt;
    }
    const std::string_view doubled = line.substr(kPrefix.size(), end - kPrefix.size());
    std::string path;
    for (std::size_t i = 0; i < doubled.size(); ++i) {
        path += doubled[i];
        // Each pair of backslashes becomes one, so a path written as C:\\a.avi is read as
        // C:\a.avi. A single backslash is kept.
        if (doubled[i] == '\\' && i + 1 < doubled.size() && doubled[i + 1] == '\\') {
            ++i;
        }
    }
    return path;
}

std::optional<std::string> ReadDecoderScript(const std::string& path) {
    // A script is one path and a few words: its first line fits in this.
    const std::optional<std::string> text =
        ReadFileStart(path, 64 * 1024, [](std::string_view read) {
            // True once enough bytes are there to see that this is no script; a shorter read is
            // not judged yet.
            return read.size() >= kPrefix.size() && !read.starts_with(kPrefix);
        });
    if (!text) {
        return std::nullopt;
    }
    return ParseDecoderScript(*text);
}

std::string FileUri(const std::string& path) {
    std::string absolute = path;
    // A file URI needs an absolute path, so a relative one is resolved against the current folder.
    if (absolute.empty() || absolute[0] != '/') {
        std::error_code ec;
        absolute = std::filesystem::absolute(path, ec).string();
    }
    static const char kHex[] = "0123456789ABCDEF";
    std::string uri = "file://";
    // Unsigned, because a byte above 127 as a negative char would give a negative index into kHex.
    // Escaping goes byte by byte: a space becomes %20, and "é" in UTF-8 becomes %C3%A9.
    for (unsigned char c : absolute) {
        const bool keep = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') ||
                          (c >= '0' && c <= '9') || c == '-' || c == '.' || c == '_' || c == '~' ||
                          c == '/';
        if (keep) {
            uri += static_cast<char>(c);
        } else {
            uri += '%';
            uri += kHex[c >> 4];
            uri += kHex[c & 15];
        }
    }
    return uri;
}

std::string GstDecodePipeline(bool video, bool audio, int fd) {
    // One pipe carries both streams: two pipes would deadlock as soon as one fills.
    std::string description = "uridecodebin name=d";
    if (video) {
        description += Branch(true, "m.");
    }
    if (audio) {
        description += Branch(false, "m.");
    }
    // Both branches end in the muxer m. streamable=true keeps it from going back to fill in the
    // header and index, which a pipe does not allow.
    return description + " matroskamux name=m streamable=true ! fdsink fd=" + std::to_string(fd);
}

std::string GstCheckPipeline(bool video, bool audio) {
    std::string description = "uridecodebin name=d";
    // Five buffers per wanted stream end its branch, and sync=false takes them without waiting for
    // their play time, so the whole file need not be decoded.
    for (const bool branchVideo : {true, false}) {
        if (branchVideo ? video : audio) {
            description += std::string(" d. ! ") + (branchVideo ? "video/x-raw" : "audio/x-raw") +
                           " ! fakesink num-buffers=5 sync=false";
        }
    }
    return description;
}

std::vector<std::string> GstDecodeCommand(const std::string& uri, bool video, bool audio) {
    std::vector<std::string> argv = {GetAppFolder() + kGstDecoderProgram};
    if (video) {
        argv.emplace_back("--video");
    }
    if (audio) {
        argv.emplace_back("--audio");
    }
    argv.push_back(uri);
    return argv;
}

void MoveTrimsAfterPipeInput(std::vector<std::string>* ffmpegArgv) {
    std::vector<std::string>& a = *ffmpegArgv;
    std::size_t input = 0;
    // Looks for "-i" directly followed by "pipe:0"; without that pair the arguments stay as they
    // are.
    while (input + 1 < a.size() && !(a[input] == "-i" && a[input + 1] == "pipe:0")) {
        ++input;
    }
    if (input + 1 >= a.size()) {
        return;
    }
    std::vector<std::string> trims;
    // Starts behind the program name and stops where an option and its value no longer both fit
    // before "-i". After an erase the next argument has moved to i, so i stays.
    for (std::size_t i = 1; i + 1 < input;) {
        if (a[i] == "-ss" || a[i] == "-t") {
            trims.insert(trims.end(), {a[i], a[i + 1]});
            a.erase(a.begin() + static_cast<std::ptrdiff_t>(i),
                    a.begin() + static_cast<std::ptrdiff_t>(i + 2));
            // Two arguments before "-i" are gone, so its index has to follow.
            input -= 2;
        } else {
            ++i;
        }
    }
    // Behind the input, -ss makes FFmpeg decode and discard up to the position instead of seeking.
    // "ffmpeg -ss 10 -t 5 -i pipe:0 out" has input at 5, then 1, and becomes "ffmpeg -i pipe:0 -ss
    // 10 -t 5 out".
    a.insert(a.begin() + static_cast<std::ptrdiff_t>(input + 2), trims.begin(), trims.end());
}
