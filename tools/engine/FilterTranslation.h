#pragma once

#include <string>
#include <string_view>

#include "EncodingSettings.h"

// -vf and -af chains into FFmpeg filters. Each replaces the settings' earlier chain and returns
// "" or the error text.
std::string ParseVideoFilters(std::string_view text, EncodingSettings* s);
std::string ParseAudioFilters(std::string_view text, EncodingSettings* s);
