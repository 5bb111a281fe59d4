#pragma once

// The product identity. One program file serves several products; which one it is comes from
// the identity file "identity.ini" beside the program (built-in values when it is missing).
// The texts belong to the library and stay valid for the life of the process.
#define ZORADO_API __attribute__((visibility("default")))

extern "C" {
ZORADO_API const char* zorado_app_name();
ZORADO_API const char* zorado_company();
ZORADO_API const char* zorado_fullname();
ZORADO_API const char* zorado_email();
ZORADO_API const char* zorado_appsite();
ZORADO_API const char* zorado_buynow();
ZORADO_API const char* zorado_filter();
ZORADO_API int zorado_is_sub();
}
