#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <string_view>
#include <vector>

// vcdimage takes -sfm, -x (the description), -c (the CUE file), -b (the BIN file) and -p (report
// progress), and builds the image with vcdxbuild.
struct VcdImageRequest {
    std::string blockName;
    std::string description;
    std::string cueFile;
    std::string binFile;
    bool progress = false;
};

// False with the reason in *error.
bool ParseVcdImageArguments(const std::vector<std::string>& args, VcdImageRequest* request,
                            std::string* error);

// vcdxbuild's argv. The description's bytes name the files byte for byte.
std::vector<std::string> VcdxbuildArgv(const VcdImageRequest& request);

// One line of vcdxbuild's --gui output.
struct VcdxbuildLine {
    enum class Kind { Other, Scan, Write, Log };
    Kind kind = Kind::Other;
    std::string id;  // the sequence item being scanned
    int64_t position = 0;
    int64_t size = 0;
    std::string level;  // of a log line
    std::string text;   // of a log line, entities decoded
};
VcdxbuildLine ParseVcdxbuildLine(std::string_view line);

// Character references (below 256, as bytes) and the five named entities.
std::string DecodeXmlText(std::string_view text);

// The src of every sequence item in a description, decoded.
std::vector<std::string> DescriptionSources(std::string_view xml);

// Scanning percent over all items: the items' sizes in disc order; each id takes the next
// item when it first appears. Falls back to the item's own share when the sizes do not match.
class ScanProgress {
public:
    explicit ScanProgress(std::vector<int64_t> itemSizes);
    int Percent(const std::string& id, int64_t position, int64_t size);

private:
    std::vector<int64_t> sizes_;
    __int128 total_ = 0;  // of 64-bit sizes, without overflow
    std::map<std::string, std::size_t> index_;
};

// Writing percent, capped at 100: vcdxbuild's final position passes its estimate.
int WritePercent(int64_t position, int64_t size);

// A CUE sheet naming binPath on its FILE line names it by its file name instead when the CUE
// sits in the same folder, so the image can move.
std::string CueWithRelativeBin(const std::string& cue, const std::string& cuePath,
                               const std::string& binPath);
