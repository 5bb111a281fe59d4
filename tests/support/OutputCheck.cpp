/*
 * Measures an output file with ffprobe and ffmpeg and puts its departures from an
 * OutputExpectation into words. CheckOutput calls MeasureOutput, which fills one OutputFacts in
 * steps: ReadStreams comes first, because ReadDurations needs its stream indexes and ReadPicture
 * its turn and pixel shape; UprightProblem then needs the visible area and the video's length.
 * Faults pile up in the verdict, so one call can report several. When a disc is asked for,
 * CheckDisc comes last: it authors one with the real disc tools and adds their complaints.
 */
#include "support/OutputCheck.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <nlohmann/json.hpp>
#include <sstream>

#include "support/MediaTools.h"
#include "support/TempDir.h"

namespace fs = std::filesystem;
using nlohmann::json;

namespace {

// A missing key and a value that is not a string both give "", so an absent field later reads like
// an empty one.
std::string Text(const json& j, const char* key) {
    const auto it = j.find(key);
    return it != j.end() && it->is_string() ? it->get<std::string>() : std::string();
}

// ffprobe writes some numbers as JSON strings, so both forms are taken; a missing key or text
// without a leading number gives 0.
double Number(const json& j, const char* key) {
    const auto it = j.find(key);
    if (it == j.end()) {
        return 0;
    }
    if (it->is_number()) {
        return it->get<double>();
    }
    return it->is_string() ? std::atof(it->get<std::string>().c_str()) : 0;
}

// "64:45" or "16/9"; false for "0:1", "N/A" and the like.
bool Ratio(const std::string& text, int* num, int* den) {
    // On failure num and den keep what they held, which leaves the 1:1 pixel shape of a fresh
    // OutputFacts when the stream states none.
    int n = 0, d = 0;
    char sep = 0;
    if (std::sscanf(text.c_str(), "%d%c%d", &n, &sep, &d) != 3 || n <= 0 || d <= 0) {
        return false;
    }
    *num = n;
    *den = d;
    return true;
}

// Rounds for the messages and for ffmpeg's -ss: 1.77778 becomes "1.778", or "2" with no decimals.
std::string Fixed(double v, int decimals = 3) {
    char text[32];
    std::snprintf(text, sizeof text, "%.*f", decimals, v);
    return text;
}

// Takes the first video and the first audio stream and notes their indexes in types, so that
// ReadDurations measures these two and no others. The streams' own numbers serve as keys, as cover
// art or data streams may stand between them.
void ReadStreams(const std::string& file, OutputFacts* f, std::map<int, std::string>* types) {
    const std::string out = RunAndRead(
        {"ffprobe", "-v", "error", "-show_streams", "-show_format", "-of", "json", file});
    // Parsing without exceptions: when ffprobe failed, the empty output gives a discarded value
    // and f keeps its defaults, which CheckOutput reports as missing streams.
    const json j = json::parse(out, nullptr, false);
    if (j.is_discarded()) {
        return;
    }
    f->format = Text(j.value("format", json::object()), "format_name");
    bool video = false, audio = false;
    for (const json& s : j.value("streams", json::array())) {
        const std::string type = Text(s, "codec_type");
        const int index = static_cast<int>(Number(s, "index"));
        // Cover art is listed as a video stream too; counted as one, it would make a sound file
        // pass for a film.
        const bool cover = s.value("disposition", json::object()).value("attached_pic", 0) != 0;
        if (type == "video" && !cover && !video) {
            video = true;
            (*types)[index] = "video";
            f->videoCodec = Text(s, "codec_name");
            f->pixelFormat = Text(s, "pix_fmt");
            f->fieldOrder = Text(s, "field_order");
            if (f->videoCodec == "dvvideo" &&
                (f->fieldOrder.empty() || f->fieldOrder == "unknown")) {
                f->fieldOrder = "bb";  // DV states no order: its fields are bottom first
            }
            f->width = static_cast<int>(Number(s, "width"));
            f->height = static_cast<int>(Number(s, "height"));
            Ratio(Text(s, "sample_aspect_ratio"), &f->sarNum, &f->sarDen);
            int n = 0, d = 0;
            // The stated display aspect is kept apart from the pixel aspect: aspectFlag is what
            // the stream claims for the whole frame, while displayAspect is later worked out from
            // the visible area. Without a usable ratio it stays 0.
            if (Ratio(Text(s, "display_aspect_ratio"), &n, &d)) {
                f->aspectFlag = static_cast<double>(n) / d;
            }
            for (const json& side : s.value("side_data_list", json::array())) {
                if (side.contains("rotation")) {
                    // ffprobe gives the matrix's counterclockwise angle; players turn the other
                    // way.
                    const int ccw = static_cast<int>(std::lround(Number(side, "rotation")));
                    // C++ keeps the sign in %, hence the second step: an angle of -90 gives 90,
                    // and 90 gives -90, then 270. The result is within 0 to 359.
                    f->rotation = ((-ccw) % 360 + 360) % 360;
                }
            }
        } else if (type == "audio" && !audio) {
            audio = true;
            (*types)[index] = "audio";
            f->audioCodec = Text(s, "codec_name");
        }
    }
}

// Each stream's span from its packets: the containers that state no stream duration have them.
void ReadDurations(const std::string& file, const std::map<int, std::string>& types,
                   OutputFacts* f) {
    const std::string out =
        RunAndRead({"ffprobe", "-v", "error", "-show_entries",
                    "packet=stream_index,pts_time,duration_time", "-of", "csv=p=0", file});
    // Keyed by stream index. Packets come in decoding order, in which B-frames put the times out
    // of sequence, so the earliest start and latest end are searched for instead of taking the
    // first and last line.
    std::map<int, std::pair<double, double>> span;  // first start, last end
    std::istringstream in(out);
    for (std::string line; std::getline(in, line);) {
        int index = -1;
        char pts[64] = {}, dur[64] = {};
        // Two fields are enough, since a packet may lack a duration; it then counts as 0, and so
        // does "N/A". A packet without a time cannot be placed and is passed over.
        if (std::sscanf(line.c_str(), "%d,%63[^,],%63s", &index, pts, dur) < 2 ||
            std::string(pts) == "N/A" || !types.count(index)) {
            continue;
        }
        const double start = std::atof(pts);
        const double end = start + std::max(0.0, std::atof(dur));
        auto [it, fresh] = span.emplace(index, std::make_pair(start, end));
        if (!fresh) {
            it->second.first = std::min(it->second.first, start);
            it->second.second = std::max(it->second.second, end);
        }
    }
    // The start is taken off because many containers do not begin at 0: packets from 0.50 to 2.50
    // s last 2 s. A stream without timed packets keeps 0 seconds. The index is sure to be in
    // types, as others were skipped above.
    for (const auto& [index, s] : span) {
        (types.at(index) == "video" ? f->videoSeconds : f->audioSeconds) = s.second - s.first;
    }
}

// Reads the number after the first key found at or after from; atoi skips the blanks that pad it.
// A missing key gives 0.
int Field(const std::string& text, const std::string& key, std::size_t from) {
    const std::size_t at = text.find(key, from);
    return at == std::string::npos ? 0 : std::atoi(text.c_str() + at + key.size());
}

// One decode as a player does it (turn applied): the visible area and the combing left.
void ReadPicture(const std::string& file, OutputFacts* f) {
    int code = 0;
    // Both filters report through the log, not the output, so ffmpeg's usual log level has to
    // stay. With reset=0 cropdetect only widens its area over the run, so the last report covers
    // whatever was visible at any time and a dark opening does no harm.
    const std::string log =
        RunMerged({"ffmpeg", "-hide_banner", "-nostats", "-i", file, "-map", "0:v:0", "-vf",
                   "idet,cropdetect=limit=0.09:round=2:reset=0", "-f", "null", "-"},
                  &code);
    const std::size_t crop = log.rfind(" w:");
    if (crop != std::string::npos) {
        f->visibleWidth = Field(log, " w:", crop);
        f->visibleHeight = Field(log, " h:", crop);
    }
    // The last totals are read: "TFF: 12 BFF: 3 Progressive: 35" gives 15 combed frames against 35
    // progressive ones. Frames idet could not determine count on neither side.
    const std::size_t multi = log.rfind("Multi frame detection:");
    if (multi != std::string::npos) {
        const int tff = Field(log, "TFF:", multi), bff = Field(log, "BFF:", multi);
        f->combedFrames = tff + bff;
        f->progressiveFrames = Field(log, "Progressive:", multi);
        f->topFieldFirst = tff >= bff;
    }
    // ffmpeg turns the picture before the filters see it, so after a quarter turn the visible
    // width runs along the stored height and the pixel shape has to be inverted.
    const bool turned = f->rotation == 90 || f->rotation == 270;
    const double sar = turned ? static_cast<double>(f->sarDen) / f->sarNum
                              : static_cast<double>(f->sarNum) / f->sarDen;
    // A visible 720x576 with 64:45 pixels is shown as 720 * 64 / 45 / 576, about 1.778. With no
    // crop report the aspect stays 0, which fails any shape that is asked for.
    if (f->visibleHeight > 0) {
        f->displayAspect = f->visibleWidth * sar / f->visibleHeight;
    }
}

// The corner block drawn at a tenth to three tenths of the width and height, top left.
std::string UprightProblem(const std::string& file, const OutputFacts& f, double at) {
    // ReadPicture must have run: without its visible size there is nothing to crop to. Bars have
    // to go first, or the block would no longer lie at the same tenths of the picture.
    if (f.visibleWidth <= 0 || f.visibleHeight <= 0) {
        return "no visible picture";
    }
    const std::string crop = "crop=" + std::to_string(f.visibleWidth) + ":" +
                             std::to_string(f.visibleHeight) + ",scale=64:64,format=gray";
    // The visible area is centred (letterbox bars are even), so a centred crop takes it.
    const std::string gray = RunAndRead({"ffmpeg", "-v", "error", "-ss", Fixed(at), "-i", file,
                                         "-frames:v", "1", "-vf", crop, "-f", "rawvideo", "-"});
    // One gray byte for each of 64x64 pixels makes 4096; any other size means that no whole frame
    // came out, for instance when the time lies past the end.
    if (gray.size() != 64 * 64) {
        return "no picture could be read at " + Fixed(at) + " s";
    }
    auto mean = [&](int x0, int y0) {
        double sum = 0;
        for (int y = y0; y < y0 + 8; ++y) {
            for (int x = x0; x < x0 + 8; ++x) {
                // The cast keeps levels above 127 from turning negative where char is signed.
                sum += static_cast<unsigned char>(gray[static_cast<std::size_t>(y) * 64 + x]);
            }
        }
        return sum / 64;
    };
    // In 64 pixels the block reaches from 6.4 to 19.2, so the 8x8 sample at 9 to 16 stays clear of
    // its blurred edges. The samples at 47 to 54 lie where a turned or mirrored picture would show
    // it.
    const double corners[4] = {mean(9, 9), mean(47, 9), mean(9, 47), mean(47, 47)};
    const char* const names[4] = {"top left", "top right", "bottom left", "bottom right"};
    const int brightest = static_cast<int>(std::max_element(corners, corners + 4) - corners);
    // The place alone does not suffice: the block must also be bright, at 170 or more. A dim one
    // is reported as top left, and the levels tell why. A picture upside down names the bottom
    // right.
    if (brightest != 0 || corners[0] < 170) {
        return std::string("the corner block shows ") + names[brightest] + " (levels " +
               Fixed(corners[0], 0) + " " + Fixed(corners[1], 0) + " " + Fixed(corners[2], 0) +
               " " + Fixed(corners[3], 0) + ")";
    }
    return "";
}

// Finds the first 'key' : value pair in lsdvd's Python-style output and drops the quotes: 'aspect'
// : '16/9', gives 16/9. A missing key gives "".
std::string DiscText(const std::string& text, const std::string& key) {
    const std::size_t at = text.find("'" + key + "' : ");
    if (at == std::string::npos) {
        return "";
    }
    // The 5 are the two quotes and the blank, colon and blank after the key. The value ends at a
    // comma or line end, or else at the end of the text.
    std::size_t from = at + key.size() + 5;
    std::size_t to = text.find_first_of(",\n", from);
    std::string v = text.substr(from, to - from);
    v.erase(std::remove(v.begin(), v.end(), '\''), v.end());
    return v;
}

// Called only when a disc is wanted; what is neither DVD nor SVCD is made as a VCD. The folder is
// named after the file's stem, so two outputs with the same stem share it within one work folder.
void CheckDisc(const std::string& file, const OutputExpectation& e, const std::string& work,
               OutputVerdict* v) {
    const std::string folder = work + "disc." + fs::path(file).stem().string();
    // Files left by an earlier run would satisfy the existence checks of the authoring functions.
    fs::remove_all(folder);
    if (e.disc == OutputExpectation::Disc::Dvd) {
        // No warning is known for DVDs, so a single one refuses the disc. The lsdvd checks need an
        // authored folder and are skipped then.
        const std::string problem = AuthorDvd(file, e.tvType, folder, {});
        if (!problem.empty()) {
            v->faults.push_back(problem);
            return;
        }
        int code = 0;
        const std::string info = RunMerged({"lsdvd", "-x", "-Oy", folder}, &code);
        const std::string format = DiscText(info, "format");
        if (format != (e.tvType == 0 ? "NTSC" : "PAL")) {
            v->faults.push_back("lsdvd reads the title as " + format + ":\n" + info);
        }
        const std::string aspect = DiscText(info, "aspect");
        // 1.5 lies between 4/3 (1.333) and 16/9 (1.778), the two shapes a DVD can state.
        if (e.aspectFlag > 0 && aspect != (e.aspectFlag > 1.5 ? "16/9" : "4/3")) {
            v->faults.push_back("lsdvd reads the aspect as " + aspect);
        }
        const double length = std::atof(DiscText(info, "length").c_str());
        // The title may differ by half a second, more than the 0.2 s CheckOutput grants the
        // streams themselves.
        if (e.seconds > 0 && std::abs(length - e.seconds) > 0.5) {
            v->faults.push_back("lsdvd reads a title of " + Fixed(length) + " s");
        }
        return;
    }
    const bool svcd = e.disc == OutputExpectation::Disc::Svcd;
    // FFmpeg writes no SVCD scan offsets, and the corpus's clips are shorter than the 75 sectors
    // a track should hold; both leave a disc that plays.
    const std::string problem = AuthorVideoCd(
        file, svcd, folder, {"contained no scan information", "shorter than 75 sectors"});
    if (!problem.empty()) {
        v->faults.push_back(problem);
    }
}

// Relative, not absolute: 1.75 against 1.778 is off by 1.6 %, within 0.02 but not within 0.01. A b
// of 0 or less never matches, so there is no division by zero.
bool Near(double a, double b, double fraction) {
    return b > 0 && std::abs(a / b - 1) <= fraction;
}

}  // namespace

// Two runs: the first adds the title to the folder, the second (-T) writes the disc's table of
// contents over it. VIDEO_FORMAT goes through env, so it holds for that child alone.
std::string AuthorDvd(const std::string& vob, int tvType, const std::string& folder,
                      const std::vector<std::string>& known) {
    const std::string format = std::string("VIDEO_FORMAT=") + (tvType == 0 ? "NTSC" : "PAL");
    int code = 0;
    std::string log = RunMerged({"env", format, "dvdauthor", "-o", folder, "-t", vob}, &code);
    // After a failed first run there is no title to index, and the log should end with the real
    // complaint.
    if (code == 0) {
        log += RunMerged({"env", format, "dvdauthor", "-o", folder, "-T"}, &code);
    }
    // Exit code 0 is not enough: an ERR: line, a warning outside known or a missing index or title
    // file also refuses the disc.
    if (code != 0 || log.find("ERR:") != std::string::npos ||
        !UnknownWarnings(log, known).empty() || !fs::exists(folder + "/VIDEO_TS/VIDEO_TS.IFO") ||
        !fs::exists(folder + "/VIDEO_TS/VTS_01_1.VOB")) {
        return "dvdauthor refused " + vob + ":\n" + log;
    }
    return "";
}

// Describes a disc with one track in an XML file, lets vcdxbuild make the image from it, then has
// vcd-info read the image back. The class and version in the XML choose between SVCD and VCD 2.0.
std::string AuthorVideoCd(const std::string& mpg, bool svcd, const std::string& folder,
                          const std::vector<std::string>& known) {
    fs::create_directories(folder);
    const std::string xml = folder + "/videocd.xml";
    WriteFile(xml, std::string("<?xml version=\"1.0\"?>\n") +
                       "<!DOCTYPE videocd PUBLIC \"-//GNU//DTD VideoCD//EN\" "
                       "\"http://www.gnu.org/software/vcdimager/videocd.dtd\">\n"
                       "<videocd xmlns=\"http://www.gnu.org/software/vcdimager/1.0/\" class=\"" +
                       (svcd ? "svcd\" version=\"1.0\">" : "vcd\" version=\"2.0\">") +
                       "<info><album-id>TEST</album-id><volume-count>1</volume-count>"
                       "<volume-number>1</volume-number><restriction>0</restriction></info>"
                       "<pvd><volume-id>TEST</volume-id><system-id>CD-RTOS CD-BRIDGE</system-id>"
                       "</pvd><sequence-items><sequence-item src=\"" +
                       mpg + "\" id=\"seq-00\"/></sequence-items></videocd>\n");
    const std::string cue = folder + "/videocd.cue", bin = folder + "/videocd.bin";
    int code = 0;
    std::string log = RunMerged({"vcdxbuild", "-c", cue, "-b", bin, xml}, &code);
    // The image is looked for as well, and the warnings are filtered by known before the disc
    // counts as built.
    if (code != 0 || !fs::exists(bin) || !UnknownWarnings(log, known).empty()) {
        return "vcdxbuild refused " + mpg + ":\n" + log;
    }
    // A second tool confirms the kind, so a disc that was built but as the wrong type is still
    // refused.
    const std::string info = RunMerged({"vcd-info", "-B", "--cue-file=" + cue}, &code);
    const std::string kind = svcd ? "SVCD" : "VCD 2.0";
    if (code != 0 || info.find(kind) == std::string::npos) {
        return "vcd-info does not see a " + kind + " in " + cue + ":\n" + info;
    }
    return "";
}

// Works line by line: one known text anywhere in a warning excuses that whole line. With known
// empty, every line holding "WARN" in capitals is returned; "" means there was nothing to report.
std::string UnknownWarnings(const std::string& log, const std::vector<std::string>& known) {
    std::istringstream in(log);
    std::string unknown;
    for (std::string line; std::getline(in, line);) {
        if (line.find("WARN") != std::string::npos &&
            std::none_of(known.begin(), known.end(),
                         [&](const std::string& k) { return line.find(k) != std::string::npos; })) {
            unknown += line + "\n";
        }
    }
    return unknown;
}

std::string OutputVerdict::Text() const {
    std::string text;
    for (const std::string& f : faults) {
        text += f + "\n";
    }
    return text;
}

// The order of the calls matters, as each step reads fields the earlier ones filled. With marked
// false the corner block is not looked for and uprightProblem stays "".
OutputFacts MeasureOutput(const std::string& file, bool marked) {
    OutputFacts f;
    std::map<int, std::string> types;
    ReadStreams(file, &f, &types);
    ReadDurations(file, types, &f);
    int code = 0;
    const std::string log =
        RunMerged({"ffmpeg", "-v", "error", "-i", file, "-f", "null", "-"}, &code);
    // The null output's own complaints are about times rescaled to its frame rate (RealMedia
    // keeps milliseconds): they are not the file's.
    std::istringstream lines(log);
    for (std::string line; std::getline(lines, line);) {
        if (line.rfind("[null @", 0) != 0) {
            f.decodeErrors += line + "\n";
        }
    }
    // A failure without any message left still has to show, since CheckOutput looks only at the
    // text.
    if (code != 0 && f.decodeErrors.empty()) {
        f.decodeErrors = "ffmpeg ended with " + std::to_string(code);
    }
    // Without a video stream there is no picture to decode. The block is looked for halfway
    // through, away from the ends.
    if (!f.videoCodec.empty()) {
        ReadPicture(file, &f);
        if (marked) {
            f.uprightProblem = UprightProblem(file, f, f.videoSeconds / 2);
        }
    }
    return f;
}

// Returns early only where later checks would have nothing to judge: no file, no video expected,
// or video expected but absent.
OutputVerdict CheckOutput(const std::string& file, const OutputExpectation& e,
                          const std::string& work) {
    OutputVerdict v;
    if (!fs::exists(file)) {
        v.faults.push_back("no output file " + file);
        return v;
    }
    v.facts = MeasureOutput(file, e.marked && e.video);
    const OutputFacts& f = v.facts;
    auto fault = [&](const std::string& text) { v.faults.push_back(text); };
    // An empty set accepts any value, so an expectation lists only what it cares about.
    auto among = [](const std::set<std::string>& allowed, const std::string& value) {
        return allowed.empty() || allowed.count(value) > 0;
    };
    if (!among(e.formats, f.format)) {
        fault("container " + f.format);
    }
    if (!f.decodeErrors.empty()) {
        fault("decoding reports errors:\n" + f.decodeErrors);
    }
    if (e.audio) {
        if (f.audioCodec.empty()) {
            fault("no sound");
        } else if (!among(e.audioCodecs, f.audioCodec)) {
            fault("audio codec " + f.audioCodec);
        }
    }
    // An expectation without video ends here: its length is not judged and no disc is made.
    if (!e.video) {
        return v;
    }
    if (f.videoCodec.empty()) {
        fault("no video");
        return v;
    }
    const std::string size = std::to_string(f.width) + "x" + std::to_string(f.height);
    if (!among(e.videoCodecs, f.videoCodec)) {
        fault("video codec " + f.videoCodec);
    }
    if (!among(e.pixelFormats, f.pixelFormat)) {
        fault("pixel format " + f.pixelFormat);
    }
    // The turn a player applies counts: a portrait frame stored sideways is still portrait.
    const bool turned = f.rotation == 90 || f.rotation == 270;
    // Stored 1280x720 with a turn of 90 is shown as 720x1280 and breaks a height limit of 720. The
    // standard's sizes below are compared with the stored frame instead, since they describe what
    // is coded.
    const int shownWidth = turned ? f.height : f.width, shownHeight = turned ? f.width : f.height;
    if ((e.maxWidth > 0 && shownWidth > e.maxWidth) ||
        (e.maxHeight > 0 && shownHeight > e.maxHeight)) {
        fault("frame " + size + " is larger than " + std::to_string(e.maxWidth) + "x" +
              std::to_string(e.maxHeight));
    }
    if (!e.frameSizes.empty() &&
        std::find(e.frameSizes.begin(), e.frameSizes.end(), std::make_pair(f.width, f.height)) ==
            e.frameSizes.end()) {
        fault("frame " + size + " is not one of the standard's sizes");
    }
    if (e.displayAspect > 0 && !Near(f.displayAspect, e.displayAspect, 0.02)) {
        fault("displayed shape " + Fixed(f.displayAspect) + " instead of " +
              Fixed(e.displayAspect) + " (visible " + std::to_string(f.visibleWidth) + "x" +
              std::to_string(f.visibleHeight) + ", pixels " + std::to_string(f.sarNum) + ":" +
              std::to_string(f.sarDen) + ")");
    }
    if (e.aspectFlag > 0 && !Near(f.aspectFlag, e.aspectFlag, 0.01)) {
        fault("aspect flag " + Fixed(f.aspectFlag) + " instead of " + Fixed(e.aspectFlag));
    }
    if (!f.uprightProblem.empty()) {
        fault("picture not upright: " + f.uprightProblem);
    }
    // A majority decides, as idet misjudges single frames: 15 combed against 35 progressive passes
    // as progressive.
    const bool combed = f.combedFrames > f.progressiveFrames;
    const bool flaggedInterlaced = f.fieldOrder == "tt" || f.fieldOrder == "bb" ||
                                   f.fieldOrder == "tb" || f.fieldOrder == "bt";
    const std::string combing = std::to_string(f.combedFrames) + " combed frames against " +
                                std::to_string(f.progressiveFrames) + " progressive";
    // Combing is accepted only when the expectation allows it and the stream is flagged
    // interlaced, because a player deinterlaces by that flag. What is accepted must then show its
    // fields in the flagged order.
    if (combed && (e.progressive || !flaggedInterlaced)) {
        fault("interlacing left in a progressive picture: " + combing);
    } else if (combed) {
        // The second letter names the field shown first, the first one the field coded first: "bt"
        // is coded bottom first but shown top first.
        const bool flagTop = f.fieldOrder == "tt" || f.fieldOrder == "bt";
        if (flagTop != f.topFieldFirst) {
            fault("field order flagged " + f.fieldOrder + " but the fields show " +
                  (f.topFieldFirst ? "top" : "bottom") + " first");
        }
    }
    if (e.seconds > 0 && std::abs(f.videoSeconds - e.seconds) > 0.2) {
        fault("video lasts " + Fixed(f.videoSeconds) + " s instead of " + Fixed(e.seconds));
    }
    // Sound is held against the video even when no length is expected, which finds a track cut
    // short. Missing sound was reported above and is not measured again.
    if (e.audio && !f.audioCodec.empty()) {
        if (std::abs(f.audioSeconds - f.videoSeconds) > 0.2) {
            fault("sound lasts " + Fixed(f.audioSeconds) + " s, video " + Fixed(f.videoSeconds) +
                  " s");
        }
        if (e.seconds > 0 && std::abs(f.audioSeconds - e.seconds) > 0.2) {
            fault("sound lasts " + Fixed(f.audioSeconds) + " s instead of " + Fixed(e.seconds));
        }
    }
    // Runs even when faults were found, so the disc tools' view is added to them.
    if (e.disc != OutputExpectation::Disc::None) {
        CheckDisc(file, e, work, &v);
    }
    return v;
}
