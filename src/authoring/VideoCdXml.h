#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

// Writes the videocd XML description that vcdxbuild reads: the disc, its primary volume
// descriptor and one sequence item per MPEG file, with CR LF line ends.
class CVideoCDXml {
public:
    static constexpr std::size_t kVolumeIdChars = 127;

    CVideoCDXml();
    virtual ~CVideoCDXml();

    // Copies the label, cut to 127 characters.
    void SetVolumeId(std::string_view label);
    const char* volumeId() const { return volumeId_; }

    // 0 when the whole text reached the file, -1 otherwise (the reverse of the 1 = success
    // convention elsewhere).
    int WriteDescription(const std::string& path);

    // indent blanks, then the format's text.
    static std::string FormatIndented(int indent, const char* format, ...)
        __attribute__((format(printf, 2, 3)));
    std::string InfoSection(int indent) const;
    std::string PvdSection(int indent) const;
    std::string SequenceItemsSection(int indent) const;
    // Byte by byte: the ampersand, 42 Windows-1252 letters and signs, the double quote and the
    // angle brackets become "&#NNN;".
    static std::string EscapeText(std::string_view text);
    // Bytes written, or 0 for an empty path, a file that cannot be created, or a failed write.
    static int SaveText(const std::string& path, const std::string& text);

    int32_t kind_ = 3;  // 1 to 5: VCD 1.0, VCD 1.1, VCD 2.0, SVCD, HQVCD
    std::vector<std::string> items_;
    std::string applicationId_;
    std::string publisherId_;

private:
    char volumeId_[kVolumeIdChars + 1];
};

// The VCDImager format's published identifiers.
inline constexpr const char* kVideoCdDtdSystemId =
    "http://www.gnu.org/software/vcdimager/videocd.dtd";
inline constexpr const char* kVideoCdNamespace = "http://www.gnu.org/software/vcdimager/1.0/";
