#pragma once

#include <string>

// A loaded shared library; null handles stand for failure.
void* OpenLibrary(const std::string& path);
void* FindLibrarySymbol(void* library, const char* name);
void CloseLibrary(void* library);
