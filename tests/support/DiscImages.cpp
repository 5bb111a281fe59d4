/*
 * Makes test clips for discs and reads finished DVD folders and CUE images back, so tests can
 * check what an authoring tool wrote. DVD facts are taken straight from bytes of the IFO files
 * after their 12-character signature is checked. Video CD facts are cut out of the text vcd-info
 * prints, so they depend on its exact wording.
 */
#include "support/DiscImages.h"

#include <cstdio>
#include <cstdlib>

#include "support/MediaTools.h"
#include "support/TempDir.h"

namespace {

// Reads four bytes, highest first: 00 00 01 02 gives 258. The casts to unsigned char stop bytes
// from 0x80 up being sign-extended. A read past the end gives 0.
uint32_t Big32(const std::string& d, std::size_t at) {
    if (at + 4 > d.size()) {
        return 0;
    }
    return (static_cast<uint32_t>(static_cast<unsigned char>(d[at])) << 24) |
           (static_cast<uint32_t>(static_cast<unsigned char>(d[at + 1])) << 16) |
           (static_cast<uint32_t>(static_cast<unsigned char>(d[at + 2])) << 8) |
           static_cast<uint32_t>(static_cast<unsigned char>(d[at + 3]));
}

int Big16(const std::string& d, std::size_t at) {
    if (at + 2 > d.size()) {
        return 0;
    }
    return (static_cast<unsigned char>(d[at]) << 8) | static_cast<unsigned char>(d[at + 1]);
}

std::string VcdInfo(const std::string& cue) {
    return RunAndRead({"vcd-info", "-B", "-c", cue, "-f", "-E", "-T"});
}

}  // namespace

bool MakeDvdClip(const std::string& path, bool pal, double seconds) {
    ClipRecipe clip;
    clip.seconds = seconds;
    clip.width = 720;
    clip.height = pal ? 576 : 480;
    clip.rate = pal ? 25 : 30;
    clip.extra = {"-target", pal ? "pal-dvd" : "ntsc-dvd", "-aspect", "4:3"};
    return MakeClip(path, clip);
}

bool MakeVcdClip(const std::string& path, bool svcd, double seconds) {
    ClipRecipe clip;
    clip.seconds = seconds;
    clip.width = svcd ? 480 : 352;
    clip.height = svcd ? 480 : 240;
    clip.rate = 30;
    clip.extra = {"-target", svcd ? "ntsc-svcd" : "ntsc-vcd"};
    return MakeClip(path, clip);
}

std::vector<int> DvdTitleChapters(const std::string& videoTs) {
    const std::string d = ReadFile(videoTs + "VIDEO_TS.IFO");
    std::vector<int> chapters;
    if (d.compare(0, 12, "DVDVIDEO-VMG") != 0) {
        return chapters;
    }
    // The table's position is stored as a sector number, so sector 1 means byte 2048.
    const std::size_t table = static_cast<std::size_t>(Big32(d, 0xC4)) * 2048;
    const int titles = Big16(d, table);
    for (int i = 0; i < titles; ++i) {
        // Eight header bytes come first, then 12 bytes per title with the chapter count at offset
        // 2. The second title's count is thus at table + 22.
        chapters.push_back(Big16(d, table + 8 + 12 * static_cast<std::size_t>(i) + 2));
    }
    return chapters;
}

std::string DvdFirstPlayFrameRate(const std::string& videoTs) {
    const std::string d = ReadFile(videoTs + "VIDEO_TS.IFO");
    // Unlike the title table's position, this one is already in bytes.
    const std::size_t pgc = Big32(d, 0x84);
    if (d.compare(0, 12, "DVDVIDEO-VMG") != 0 || pgc + 8 > d.size()) {
        return {};
    }
    // The top two bits hold the rate code: 0x40 gives 1 and "25", 0xC0 gives 3 and "30".
    switch ((static_cast<unsigned char>(d[pgc + 7]) >> 6) & 3) {
        case 1:
            return "25";
        case 3:
            return "30";
        default:
            return {};
    }
}

int DvdTitleSetStandard(const std::string& videoTs, int titleSet) {
    char name[32];
    std::snprintf(name, sizeof name, "VTS_%02d_0.IFO", titleSet);
    const std::string d = ReadFile(videoTs + name);
    if (d.compare(0, 12, "DVDVIDEO-VTS") != 0 || d.size() <= 0x200) {
        return -1;
    }
    // Bits 4 and 5 hold the standard: 0x53 gives 1, PAL, and 0x43 gives 0, NTSC.
    return (static_cast<unsigned char>(d[0x200]) >> 4) & 3;
}

std::string VideoCdFormat(const std::string& cue) {
    const std::string out = VcdInfo(cue);
    const std::size_t end = out.find(" detected");
    if (end == std::string::npos) {
        return {};
    }
    // Goes back to the start of the line, so "VCD 2.0 detected" yields "VCD 2.0". Without an
    // earlier line end the text starts at 0.
    const std::size_t start = out.rfind('\n', end);
    return out.substr(start == std::string::npos ? 0 : start + 1,
                      end - (start == std::string::npos ? 0 : start + 1));
}

int VideoCdEntries(const std::string& cue) {
    const std::string out = VcdInfo(cue);
    const std::size_t at = out.find(" entries: ");
    // The 10 is the length of the searched text, so atoi starts at the number.
    return at == std::string::npos ? -1 : std::atoi(out.c_str() + at + 10);
}

int VideoCdMpegTracks(const std::string& cue) {
    const std::string out = VcdInfo(cue);
    const std::size_t at = out.find("CD-ROM TRACKS (1 - ");
    // The 19 skips the searched text. Track 1 holds the file system, so "(1 - 3)" means two MPEG
    // tracks.
    return at == std::string::npos ? -1 : std::atoi(out.c_str() + at + 19) - 1;
}
