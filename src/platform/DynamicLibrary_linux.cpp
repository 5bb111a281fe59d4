/*
 * Wraps the dlopen family so that a null handle from a failed open can be passed on to the lookup
 * and the close.
 */
#include <dlfcn.h>

#include "DynamicLibrary.h"

void* OpenLibrary(const std::string& path) {
    // dlopen("") would hand back the program itself.
    return path.empty() ? nullptr : ::dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
}

void* FindLibrarySymbol(void* library, const char* name) {
    // With glibc a null handle means the default search scope, so dlsym could find a symbol in
    // some other library.
    return library == nullptr ? nullptr : ::dlsym(library, name);
}

void CloseLibrary(void* library) {
    if (library != nullptr) {
        ::dlclose(library);
    }
}
