/*
 * Exports a DllRegisterServer that returns 7 or E_FAIL, or no such function.
 */
#include <cstdint>

#if defined(STUB_positive)
extern "C" int32_t DllRegisterServer() {
    return 7;
}
#elif defined(STUB_negative)
extern "C" int32_t DllRegisterServer() {
    return INT32_C(-2147467259);  // E_FAIL
}
#else
extern "C" int32_t SomethingElse() {
    return 1;
}
#endif
