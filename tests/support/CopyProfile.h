#pragma once

#include "profiles/ProfileRecord.h"

// An MP4 profile whose template copies both streams: the arguments a stand-in engine receives
// stay short and fully known.
inline ProfileRecord CopyMp4Profile() {
    ProfileRecord mp4;
    mp4.name = "MP4";
    mp4.profile_shortname = "generic-mp4";
    mp4.file_extname = ".mp4";
    mp4.command1 = "-ovc copy -oac copy __output_format__";
    return mp4;
}
