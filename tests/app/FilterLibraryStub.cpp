/*
 * Gives three test libraries, chosen by macro: registration succeeds, fails or is absent.
 */
#include <cstdint>

#if defined(FILTER_accept)
extern "C" int32_t DllRegisterServer() {
    return 0;
}
#elif defined(FILTER_refuse)
extern "C" int32_t DllRegisterServer() {
    return -2147467259;
}  // E_FAIL
#else
extern "C" int32_t SomethingElse() {
    return 0;
}
#endif
