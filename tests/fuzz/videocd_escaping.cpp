// The VideoCD description's escaping, read back by the reader vcdimage takes the sources with.
#include <string>
#include <vector>

#include "FuzzInput.h"
#include "VcdImage.h"
#include "authoring/VideoCdXml.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
    FuzzInput in(data, size);
    const std::string_view text = in.Rest();

    const std::string escaped = CVideoCDXml::EscapeText(text);
    FUZZ_CHECK(DecodeXmlText(escaped) == text);

    // One item a line, as file names: no NUL.
    CVideoCDXml xml;
    FuzzInput names(data, size);
    while (!names.empty() && xml.items_.size() < 32) {
        const std::string_view name = names.Piece('\n');
        if (name.find_first_of(std::string_view("\0", 1)) == std::string_view::npos) {
            xml.items_.emplace_back(name);
        }
    }
    xml.SetVolumeId(text);
    FUZZ_CHECK(std::string_view(xml.volumeId()).size() <= CVideoCDXml::kVolumeIdChars);
    const std::string description = xml.SequenceItemsSection(0);
    FUZZ_CHECK(DescriptionSources(description) == xml.items_);
    return 0;
}
