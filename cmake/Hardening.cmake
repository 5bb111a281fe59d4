# Debian's hardening flags: stack protector, fortified libc calls, PIE, read-only relocations
# bound at start. They come from dpkg-buildflags when it is there, so a Debian build gets what
# Debian's own packages get; the build type keeps its optimisation and debug choices. Fortify
# needs the optimiser and stands in the sanitizers' way, so a Debug or sanitized tree goes without.
find_program(DPKG_BUILDFLAGS dpkg-buildflags)
set(hardening_compile -fstack-protector-strong -D_FORTIFY_SOURCE=2 -Wformat
    -Werror=format-security)
set(hardening_link -Wl,-z,relro -Wl,-z,now)
if(DPKG_BUILDFLAGS)
    set(hardening_compile)
    set(hardening_link)
    foreach(kind CPPFLAGS CXXFLAGS LDFLAGS)
        execute_process(
            COMMAND ${CMAKE_COMMAND} -E env DEB_BUILD_MAINT_OPTIONS=hardening=+all
                ${DPKG_BUILDFLAGS} --get ${kind}
            OUTPUT_VARIABLE flags OUTPUT_STRIP_TRAILING_WHITESPACE)
        separate_arguments(flags UNIX_COMMAND "${flags}")
        foreach(flag IN LISTS flags)
            # Optimisation, debug information and path maps are the build type's business.
            if(flag MATCHES "^-O|^-g$|^-ffile-prefix-map=|^-fdebug-prefix-map=")
                continue()
            endif()
            if(kind STREQUAL "LDFLAGS")
                list(APPEND hardening_link ${flag})
            else()
                list(APPEND hardening_compile ${flag})
            endif()
        endforeach()
    endforeach()
endif()
# Newer Debian releases add these two, which hardening-check asks for.
list(APPEND hardening_compile -fstack-clash-protection -fcf-protection)
set(CONVERTER_FORTIFIED ON)
if(CMAKE_BUILD_TYPE STREQUAL "Debug" OR CMAKE_BUILD_TYPE STREQUAL "" OR CONVERTER_SANITIZE)
    list(FILTER hardening_compile EXCLUDE REGEX "_FORTIFY_SOURCE")
    set(CONVERTER_FORTIFIED OFF)
endif()
add_compile_options(${hardening_compile})
add_link_options(${hardening_link})
# Position-independent executables, linked as such (policy CMP0083).
include(CheckPIESupported)
check_pie_supported()
