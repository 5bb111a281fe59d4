#pragma once

#include <string>

// Loads the library and calls its DllRegisterServer. 1 when the export exists and returns a
// non-negative result (the library stays loaded); 0 otherwise, with the library unloaded.
int RegisterFilterLibrary(const std::string& path);
