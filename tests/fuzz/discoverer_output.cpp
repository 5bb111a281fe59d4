// GStreamer's discoverer description of a source for the decoder-script road: the caps' media
// type and fields, the tags and the figures come from the file itself.
#include "DiscoveredSource.h"
#include "FuzzInput.h"
#include "MediaFactsCheck.h"

namespace {

// Takes four bytes, highest first, so 00 00 03 E8 gives 1000 and a first byte of 80 or more gives
// a negative number. The shift is done on unsigned because n may already have its top bits set.
// Bytes past the end count as 0.
int Number(FuzzInput& in) {
    int n = 0;
    for (int i = 0; i < 4; ++i) {
        n = static_cast<int>(static_cast<unsigned>(n) << 8 | in.Byte());
    }
    return n;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
    FuzzInput in(data, size);
    DiscoveredSource source;
    source.duration = Number(in) / 1000.0;
    // Each round takes at least the type byte, so the loop ends. A stream cut short is still
    // added, with zeros and empty texts for what is missing.
    while (!in.empty()) {
        DiscoveredStream s;
        s.type = static_cast<DiscoveredStream::Type>(in.Byte() % 3);
        s.number = Number(in);
        s.media = std::string(in.Piece('\n'));
        // Up to three fields. A name runs to the next '=', even across line ends, and a repeated
        // name overwrites the earlier value.
        for (int fields = in.Byte() % 4; fields > 0; --fields) {
            const std::string name(in.Piece('='));
            s.fields[name] = std::string(in.Piece('\n'));
        }
        s.language = std::string(in.Piece('\n'));
        s.title = std::string(in.Piece('\n'));
        s.width = Number(in);
        s.height = Number(in);
        s.rate = Number(in);
        s.channels = Number(in);
        s.bitrate = Number(in);
        s.frameRate = Number(in) / 1001.0;
        FUZZ_CHECK(Iso639_2(s.language).size() == 3);
        (void)CodecNameOf(s.media, s.fields);
        source.streams.push_back(std::move(s));
    }
    MediaFacts facts;
    const bool found = FactsFromDiscovery(source, &facts);
    CheckFactsInBlock(facts, found);
    FUZZ_CHECK(facts.audioBitrate >= 0 && facts.videoBitrate >= 0);
    return 0;
}
