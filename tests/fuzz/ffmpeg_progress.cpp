// FFmpeg's -progress output, as one piece and in pieces of sizes picked by the input's length.
#include <cmath>

#include "FuzzInput.h"
#include "ProgressReader.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
    FuzzInput in(data, size);
    uint32_t state = static_cast<uint32_t>(size) | 1u;
    const std::string_view text = in.Rest();

    ProgressReader whole;
    whole.Feed(text);
    FUZZ_CHECK(whole.outSeconds() >= 0 && std::isfinite(whole.outSeconds()));

    ProgressReader pieces;
    double last = 0;
    for (std::size_t at = 0; at < text.size();) {
        state = state * 1103515245u + 12345u;
        const std::size_t n = 1 + (state >> 16) % 97;
        pieces.Feed(text.substr(at, n));
        at += n;
        FUZZ_CHECK(pieces.outSeconds() >= last);
        last = pieces.outSeconds();
    }
    // However the pipe cuts it, the output reads the same.
    FUZZ_CHECK(pieces.outSeconds() == whole.outSeconds());
    FUZZ_CHECK(pieces.ended() == whole.ended());
    return 0;
}
