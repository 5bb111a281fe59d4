// ffprobe's flat description of a source: stream fields and tags come from the file itself.
#include "FuzzInput.h"
#include "Identify.h"
#include "MediaFactsCheck.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
    FuzzInput in(data, size);
    MediaFacts facts;
    const bool found = ParseFfprobeFlat(in.Rest(), &facts);
    CheckFactsInBlock(facts, found);
    return 0;
}
