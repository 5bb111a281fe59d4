/*
 * Loads a library and calls its registration export once, keeping the library loaded on success
 * and closing it when the export is missing or reports failure.
 */
#include "FilterLibrary.h"

#include <cstdint>

#include "platform/DynamicLibrary.h"

int RegisterFilterLibrary(const std::string& path) {
    void* library = OpenLibrary(path);
    if (library == nullptr) {
        return 0;
    }
    using RegisterFn = int32_t (*)();
    auto fn = reinterpret_cast<RegisterFn>(FindLibrarySymbol(library, "DllRegisterServer"));
    if (fn == nullptr || fn() < 0) {
        CloseLibrary(library);
        return 0;
    }
    return 1;
}
