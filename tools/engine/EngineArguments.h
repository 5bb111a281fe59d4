#pragma once

#include <string>
#include <vector>

#include "EngineRequest.h"

// Reads the argument vector (without the program name). Returns false with a message naming the
// first option it does not know, or a value it cannot use, in *error.
bool ParseEngineArguments(const std::vector<std::string>& args, EngineRequest* request,
                          std::string* error);
