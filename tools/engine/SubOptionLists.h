#pragma once

#include <string>
#include <string_view>

#include "EncodingSettings.h"

// Each reads one MEncoder sub-option list into the settings. Returns "" or the error text.
std::string ParseLavcopts(std::string_view text, EncodingSettings* s);
std::string ParseX264opts(std::string_view text, EncodingSettings* s);
std::string ParseXvidopts(std::string_view text, EncodingSettings* s);
std::string ParseLameopts(std::string_view text, EncodingSettings* s);
std::string ParseFaacopts(std::string_view text, EncodingSettings* s);
std::string ParseMpegopts(std::string_view text, EncodingSettings* s);
std::string ParseLavfopts(std::string_view text, EncodingSettings* s);
