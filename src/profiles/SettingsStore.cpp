/*
 * Moves the program settings and the per-profile choices between an INI file and memory. The
 * general settings live in the section "main", and each profile's choices live in a section named
 * after the profile, so they are found again by name even when the profile's position changes. One
 * table of key names and member pointers drives both loading and saving of the choices. Loading
 * takes numbers as the file gives them; SettleStoredChoices is a separate pass over the loaded
 * values, to be run before they are used as positions.
 */
#include "SettingsStore.h"

#include "FormatPanel.h"
#include "platform/IniFile.h"

namespace {

constexpr const char* kMain = "main";

// The thirteen keys of a profile section, in the order a save writes them.
struct ChoiceKey {
    // The key as spelled in the file; changing it makes values stored under the old spelling read
    // as defaults.
    const char* key;
    int32_t ProfileChoice::*field;
};
// Loading and saving both walk this table, so a choice added here is read and written with no
// further change, while a field missing here is never stored and starts from its default at the
// next load.
constexpr ChoiceKey kChoiceKeys[] = {
    {"showprofile", &ProfileChoice::showprofile},
    {"video_quality", &ProfileChoice::video_quality},
    {"video_codec", &ProfileChoice::video_codec},
    {"video_size", &ProfileChoice::video_size},
    {"video_frame", &ProfileChoice::video_frame},
    {"video_aspect", &ProfileChoice::video_aspect},
    {"video_letterbox", &ProfileChoice::video_letterbox},
    {"video_tvtype", &ProfileChoice::video_tvtype},
    {"audio_quality", &ProfileChoice::audio_quality},
    {"audio_codec", &ProfileChoice::audio_codec},
    {"audio_sample", &ProfileChoice::audio_sample},
    {"custom_width", &ProfileChoice::custom_width},
    {"custom_height", &ProfileChoice::custom_height},
};

// Room for the terminator on top of the characters: a limit of 10 characters gives a size of 11.
int BufferSize(std::size_t chars) {
    return static_cast<int>(chars + 1);
}

// Only lists the profile has: a position into no list changes nothing anywhere.
template <std::size_t N>
void Settle(int32_t& position, const TextList<N>& list) {
    if (const int n = ListLength(list); n > 0) {
        position = UsableListIndex(position, n);
    }
}

// showprofile, video_letterbox and the custom width and height are left as read, because they are
// not settled against a list of the record.
void SettleListPositions(const ProfileRecord& p, ProfileChoice& c) {
    Settle(c.video_quality, p.video_quality);
    Settle(c.video_codec, p.video_codec);
    Settle(c.video_size, p.video_size);
    Settle(c.video_frame, p.video_frame);
    Settle(c.video_aspect, p.video_aspect);
    Settle(c.video_tvtype, p.video_tvtype);
    Settle(c.audio_quality, p.audio_quality);
    Settle(c.audio_codec, p.audio_codec);
    Settle(c.audio_sample, p.audio_sample);
}

}  // namespace

void LoadSettings(const std::string& path, const ProfileTable& profiles,
                  const SettingsDefaults& defaults, AppSettings& settings,
                  ProfileChoices& choices) {
    const IniDocument file = IniDocument::Load(path);
    const int folderSize = BufferSize(AppSettings::kFolderChars);
    // The fallbacks come from a default-constructed AppSettings, so a default is changed at its
    // field and not here. The two folders are the exception: theirs come from the caller.
    const AppSettings def;
    settings.OutputFolder =
        file.GetString(kMain, "OutputFolder", defaults.outputFolder, folderSize);
    settings.AddFilesInitDir =
        file.GetString(kMain, "AddFilesInitDir", defaults.addFilesInitDir, folderSize);
    settings.DecodeEngine = file.GetInt(kMain, "DecodeEngine", def.DecodeEngine);
    settings.OutputFormat = file.GetInt(kMain, "OutputFormat", def.OutputFormat);
    settings.CPUUsage = file.GetInt(kMain, "CPUUsage", def.CPUUsage);
    settings.DiscLabel =
        file.GetString(kMain, "DiscLabel", def.DiscLabel, BufferSize(AppSettings::kDiscLabelChars));
    settings.Volume = file.GetInt(kMain, "Volume", def.Volume);
    settings.DVDChapter = file.GetInt(kMain, "DVDChapter", def.DVDChapter);
    settings.psp_id = file.GetInt(kMain, "psp_id", def.psp_id);
    settings.pspavc_id = file.GetInt(kMain, "pspavc_id", def.pspavc_id);

    // Drops what the caller held and makes one entry for each profile, so choices[i] belongs to
    // profile i and the indexing below stays in range.
    choices.assign(static_cast<std::size_t>(profiles.count()), ProfileChoice{});
    const ProfileChoice defChoice;
    for (int i = 0; i < profiles.count(); ++i) {
        ProfileChoice& c = choices[static_cast<std::size_t>(i)];
        for (const auto& k : kChoiceKeys) {
            // Each key falls back on its own: a section holding only some of the keys keeps those
            // and takes defaults for the rest.
            c.*k.field =
                file.GetInt(profiles.names[static_cast<std::size_t>(i)], k.key, defChoice.*k.field);
        }
    }
}

void SettleStoredChoices(const ProfileTable& profiles, AppSettings& settings,
                         ProfileChoices& choices) {
    // An empty profile table has no entry to fall back to, so the stored number is left alone.
    if (profiles.count() > 0) {
        settings.OutputFormat = UsableListIndex(settings.OutputFormat, profiles.count());
    }
    // The two lists arrive separately and may differ in length; only the pairs present in both are
    // settled.
    for (std::size_t i = 0; i < choices.size() && i < profiles.records.size(); ++i) {
        SettleListPositions(profiles.records[i], choices[i]);
    }
}

bool SaveSettings(const std::string& path, const AppSettings& settings,
                  const ProfileTable& profiles, const ProfileChoices& choices) {
    IniDocument file;
    // The save edits the existing document, which is what preserves lines belonging to others. If
    // that document cannot be read, writing anyway would replace the file with these keys alone,
    // so nothing is written.
    if (!IniDocument::TryLoad(path, &file)) {
        return false;
    }
    auto setInt = [&](const std::string& section, const char* key, int32_t value) {
        return file.SetString(section, key, std::to_string(value));
    };
    const std::string main = kMain;
    bool ok = file.SetString(main, "OutputFolder", settings.OutputFolder);
    // The call stands before "&& ok" so that it runs even after an earlier failure; the other way
    // round, one refused key would skip all that follow.
    ok = file.SetString(main, "AddFilesInitDir", settings.AddFilesInitDir) && ok;
    ok = setInt(main, "DecodeEngine", settings.DecodeEngine) && ok;
    ok = setInt(main, "OutputFormat", settings.OutputFormat) && ok;
    ok = setInt(main, "CPUUsage", settings.CPUUsage) && ok;
    ok = file.SetString(main, "DiscLabel", settings.DiscLabel) && ok;
    ok = setInt(main, "Volume", settings.Volume) && ok;
    ok = setInt(main, "DVDChapter", settings.DVDChapter) && ok;
    ok = setInt(main, "psp_id", settings.psp_id) && ok;
    ok = setInt(main, "pspavc_id", settings.pspavc_id) && ok;
    for (int i = 0; i < profiles.count() && static_cast<std::size_t>(i) < choices.size(); ++i) {
        const ProfileChoice& c = choices[static_cast<std::size_t>(i)];
        for (const auto& k : kChoiceKeys) {
            ok = setInt(profiles.names[static_cast<std::size_t>(i)], k.key, c.*k.field) && ok;
        }
    }
    // Save also comes first, so the accepted values are still written when a key was refused.
    return file.Save(path) && ok;
}

// Writes one key directly to the file and leaves the settings in memory untouched, so for a key
// that SaveSettings also owns, the next full save puts the value from memory back.
bool WriteIntSetting(const std::string& path, std::string_view section, std::string_view key,
                     int value) {
    return WriteIniString(path, section, key, std::to_string(value));
}
