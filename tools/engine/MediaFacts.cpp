/*
 * Brings facts about a source into the fixed-size fields of the engine's block. Text is cut by
 * CutUtf8 to one byte less than its field before SetBlockText stores it, both for single stream
 * records and for the codec names that FillBlock writes.
 */
#include "MediaFacts.h"

#include <cmath>
#include <cstring>

// Looks at the first byte left out: while that is a continuation byte, the cut would fall inside a
// letter. With max 3, the four bytes of "abé" give "ab". A first letter longer than max gives an
// empty result.
std::string_view CutUtf8(std::string_view text, std::size_t max) {
    if (text.size() <= max) {
        return text;
    }
    std::size_t end = max;
    // Step back over continuation bytes to the start of the letter that does not fit.
    while (end > 0 && (static_cast<unsigned char>(text[end]) & 0xC0) == 0x80) {
        --end;
    }
    return text.substr(0, end);
}

StreamInfo MakeStreamInfo(int32_t kind, int32_t id, std::string_view language,
                          std::string_view title) {
    StreamInfo s{};
    s.kind = kind;
    s.id = id;
    // A tag that leaves no letter in the field (only NULs, or one long letter) is no language.
    std::string_view code = CutUtf8(language, sizeof s.language - 1);
    if (code.empty() || code.front() == '\0') {
        code = "und";
    }
    SetBlockText(s.language, code);
    SetBlockText(s.title, CutUtf8(title, sizeof s.title - 1));
    return s;
}

void FillBlock(const MediaFacts& facts, EngineBlock& block) {
    SetBlockText(block.videoCodec, CutUtf8(facts.videoCodec, sizeof block.videoCodec - 1));
    SetBlockText(block.audioCodec, CutUtf8(facts.audioCodec, sizeof block.audioCodec - 1));
    block.videoBitrate = facts.videoBitrate;
    block.audioBitrate = facts.audioBitrate;
    const double seconds = std::round(facts.duration);
    // Half a second rounds up to 1; zero, negative, NaN or too large a value becomes 0, as casting
    // one out of range is undefined.
    block.duration = seconds > 0 && seconds < 4294967295.0 ? static_cast<uint32_t>(seconds) : 0;
    block.width = facts.DisplayWidth();
    block.height = facts.DisplayHeight();
    block.frameRate = static_cast<float>(facts.frameRate);
    block.sampleRate = facts.sampleRate;
    block.channels = facts.channels;
    // Cleared first, so slots beyond the source's streams hold no old records; streams past
    // kStreams are dropped.
    std::memset(static_cast<void*>(block.streams), 0, sizeof block.streams);
    for (std::size_t i = 0; i < facts.streams.size() && i < EngineBlock::kStreams; ++i) {
        block.streams[i] = facts.streams[i];
    }
}
