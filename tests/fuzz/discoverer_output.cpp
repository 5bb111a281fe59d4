// GStreamer's discoverer description of a source for the decoder-script road: caps and tags
// come from the file itself.
#include "FuzzInput.h"
#include "GstDiscoverer.h"
#include "MediaFactsCheck.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
    FuzzInput in(data, size);
    const std::string_view text = in.Rest();
    MediaFacts facts;
    const bool found = ParseDiscovererOutput(text, &facts);
    CheckFactsInBlock(facts, found);
    (void)CodecNameFromCaps(text.substr(0, text.find('\n')));
    FUZZ_CHECK(Iso639_2(text.substr(0, 8)).size() == 3);
    return 0;
}
