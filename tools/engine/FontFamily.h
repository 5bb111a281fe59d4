#pragma once

#include <string>

// The family name from a TrueType/OpenType file's name table (libass matches FontName against
// it), or "" when the file is not one.
std::string FontFamily(const std::string& path);
