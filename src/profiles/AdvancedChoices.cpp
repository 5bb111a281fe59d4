/*
 * Carries the Advanced Settings positions from the stored settings to the lists and back. On the
 * way in, a stored value that names no entry becomes -1; on the way out, a negative position is
 * skipped. Together these leave an out-of-range stored value as it was until the user picks an
 * entry.
 */
#include "AdvancedChoices.h"

namespace {

int InList(int position, int length) {
    return position >= 0 && position < length ? position : -1;
}

void Keep(int position, int32_t& stored) {
    if (position >= 0) {
        stored = position;
    }
}

}  // namespace

AdvancedPositions OpeningPositions(const ProfileRecord& profile, const ProfileChoice& choice,
                                   const AppSettings& settings) {
    AdvancedPositions p;
    p.videoCodec = InList(choice.video_codec, ListLength(profile.video_codec));
    p.audioCodec = InList(choice.audio_codec, ListLength(profile.audio_codec));
    p.audioSample = InList(choice.audio_sample, ListLength(profile.audio_sample));
    p.volume = IsKeepFormatProfile(profile.profile_shortname)
                   ? kOriginalVolume
                   : InList(settings.Volume, static_cast<int>(kVolumeEntries.size()));
    p.chapter = InList(settings.DVDChapter, static_cast<int>(kChapterEntries.size()));
    return p;
}

void StoreAdvanced(const ProfileRecord& profile, const AdvancedPositions& positions,
                   ProfileChoice& choice, AppSettings& settings) {
    Keep(positions.videoCodec, choice.video_codec);
    Keep(positions.audioCodec, choice.audio_codec);
    Keep(positions.audioSample, choice.audio_sample);
    // A keep-format profile showed "Original" whatever Volume held, so writing the position back
    // would turn a stored 3 into 8 for the other profiles as well.
    if (!IsKeepFormatProfile(profile.profile_shortname)) {
        Keep(positions.volume, settings.Volume);
    }
    if (IsDvdImageProfile(profile.profile_shortname)) {
        Keep(positions.chapter, settings.DVDChapter);
    }
}
