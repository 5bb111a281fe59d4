// ffprobe's JSON description of a source and its packet list: stream fields and tags come from
// the file itself.
#include "FuzzInput.h"
#include "Identify.h"
#include "MediaFactsCheck.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
    FuzzInput in(data, size);
    MediaFacts facts;
    const std::string_view text = in.Rest();
    const bool found = ParseFfprobeJson(text, &facts);
    CheckFactsInBlock(facts, found);
    FUZZ_CHECK(facts.rotation % 90 == 0 && facts.rotation >= 0 && facts.rotation < 360);
    FUZZ_CHECK(facts.sarNum > 0 && facts.sarDen > 0);
    ReadPacketBitrates(text, &facts);
    FUZZ_CHECK(facts.videoBitrate >= 0 && facts.audioBitrate >= 0);
    return 0;
}
