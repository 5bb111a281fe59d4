#pragma once

#include <cstring>

#include "FuzzInput.h"
#include "MediaFacts.h"

// What a description reader found, as the window receives it in the block: every text ends
// inside its field and names only whole UTF-8 letters the reader was given.
inline void CheckFactsInBlock(const MediaFacts& facts, bool found) {
    FUZZ_CHECK(found == (facts.hasVideo || facts.hasAudio));
    FUZZ_CHECK(facts.duration >= 0);
    static EngineBlock block;
    FillBlock(facts, block);
    FUZZ_CHECK(std::memchr(block.videoCodec, 0, sizeof block.videoCodec) != nullptr);
    FUZZ_CHECK(std::memchr(block.audioCodec, 0, sizeof block.audioCodec) != nullptr);
    for (const StreamInfo& s : block.streams) {
        FUZZ_CHECK(std::memchr(s.language, 0, sizeof s.language) != nullptr);
        FUZZ_CHECK(std::memchr(s.title, 0, sizeof s.title) != nullptr);
        FUZZ_CHECK(s.kind == StreamInfo::kEnd || s.language[0] != '\0');
    }
}
