// The profile database as it reads once unscrambled: up to 64 profile sections of lists, flags
// and command templates.
#include <string>

#include "FuzzInput.h"
#include "platform/IniFile.h"
#include "profiles/DiscCapacity.h"
#include "profiles/ProfileDatabase.h"

namespace {

// N comes from the list's own type, so lists of different sizes are each checked against their own
// capacity.
template <std::size_t N>
void CheckSlots(const TextList<N>& list) {
    for (const std::string& entry : list) {
        FUZZ_CHECK(entry.size() <= kTextSlotChars);
    }
    FUZZ_CHECK(ListLength(list) <= static_cast<int>(N));
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
    FuzzInput in(data, size);
    const std::string_view plain = in.Rest();

    // Scrambling is its own inverse.
    std::string bytes(plain);
    // Works in place on a copy, so plain keeps the original bytes for the comparison.
    ScrambleBytes(bytes, kProfileKey);
    ScrambleBytes(bytes, kProfileKey);
    FUZZ_CHECK(bytes == plain);

    // The input is read as already unscrambled text, so a changed byte reaches the INI reader as
    // it is.
    const IniDocument database(plain);
    ProfileTable table;
    ReadProfileTable(database, table);
    // Even empty or unusable text must give at least one profile, and extra sections must not push
    // the table past its capacity.
    FUZZ_CHECK(table.count() >= 1 && table.count() <= ProfileTable::kCapacity);
    FUZZ_CHECK(table.names.size() == table.records.size());
    // An index just outside either end gives null, so at() may be dereferenced without a test only
    // for 0 to count() - 1, as the loop below does.
    FUZZ_CHECK(table.at(table.count()) == nullptr && table.at(-1) == nullptr);
    for (int i = 0; i < table.count(); ++i) {
        const ProfileRecord& r = *table.at(i);
        // The names are kept a second time beside the records, and both must stay in the same
        // order.
        FUZZ_CHECK(table.names[static_cast<std::size_t>(i)] == r.name);
        FUZZ_CHECK(r.name.size() <= ProfileRecord::kNameChars);
        FUZZ_CHECK(r.profile_shortname.size() <= ProfileRecord::kShortNameChars);
        FUZZ_CHECK(r.file_extname.size() <= ProfileRecord::kExtNameChars);
        FUZZ_CHECK(r.command1.size() <= ProfileRecord::kCommandChars);
        FUZZ_CHECK(r.command2.size() <= ProfileRecord::kCommandChars);
        FUZZ_CHECK(r.joincmd.size() <= ProfileRecord::kJoinCmdChars);
        FUZZ_CHECK(r.flag_onlyaudio == 0 || r.flag_onlyaudio == 1);
        FUZZ_CHECK(r.flag_psp == 0 || r.flag_psp == 1);
        CheckSlots(r.video_codec);
        CheckSlots(r.video_quality);
        CheckSlots(r.video_size);
        CheckSlots(r.video_frame);
        CheckSlots(r.video_aspect);
        CheckSlots(r.video_tvtype);
        CheckSlots(r.audio_codec);
        CheckSlots(r.audio_quality);
        CheckSlots(r.audio_sample);
        // Goes one step outside the list at both ends: for three qualities, -1 to 3. The capacity
        // itself is dropped; the call just has to cope with each index.
        for (int q = -1; q <= ListLength(r.video_quality); ++q) {
            (void)DiscCapacityFor(r.profile_shortname, q);
        }
    }
    return 0;
}
