#pragma once

#include <string_view>

struct SubOptionList;

// The MEncoder sub-option list an option such as "-lavcopts" takes, or null for any other option.
const SubOptionList* FindSubOptionList(std::string_view option);
