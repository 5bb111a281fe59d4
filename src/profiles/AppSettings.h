#pragma once

#include <cstdint>
#include <string>
#include <vector>

// The user's selections for one profile: positions in the profile's lists.
struct ProfileChoice {
    int32_t showprofile = 1;
    int32_t video_quality = 0;
    int32_t video_codec = 0;
    int32_t video_size = 0;
    int32_t video_frame = 0;
    int32_t video_aspect = 0;
    int32_t video_letterbox = 1;
    int32_t video_tvtype = 0;
    int32_t audio_quality = 0;
    int32_t audio_codec = 0;
    int32_t audio_sample = 0;
    int32_t custom_width = 0;
    int32_t custom_height = 0;
};

// Parallel to the profile table: entry i belongs to profile i.
using ProfileChoices = std::vector<ProfileChoice>;

// Section "main" of the settings file.
struct AppSettings {
    static constexpr std::size_t kFolderChars = 1023;
    static constexpr std::size_t kDiscLabelChars = 255;

    std::string OutputFolder;
    std::string AddFilesInitDir;
    int32_t OutputFormat = 0;
    int32_t DecodeEngine = 0;
    int32_t CPUUsage = 0;
    std::string DiscLabel = "MyDisc";
    int32_t Volume = 8;
    int32_t DVDChapter = 2;
    int32_t psp_id = 1;
    int32_t pspavc_id = 1;
};

// The defaults that depend on the machine: folders in the user's home folder.
struct SettingsDefaults {
    std::string outputFolder;     // ending in '/'
    std::string addFilesInitDir;  // ending in '/'
};
