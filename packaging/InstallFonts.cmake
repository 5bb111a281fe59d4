# Installs the fonts folder's links to the system's fonts as relative links, the form Debian
# wants within /usr. FONTS_FROM and FONTS_TO come from the install step before this one.
file(GLOB names RELATIVE "${FONTS_FROM}" "${FONTS_FROM}/*")
file(MAKE_DIRECTORY "${FONTS_TO}")
foreach(name IN LISTS names)
    if(NOT IS_SYMLINK "${FONTS_FROM}/${name}")
        continue()
    endif()
    file(READ_SYMLINK "${FONTS_FROM}/${name}" target)
    set(relative "${target}")
    if(CMAKE_INSTALL_PREFIX MATCHES "/usr$")
        # From /usr/lib/<package>/fonts up to /usr.
        string(REGEX REPLACE "^/usr/" "../../../" relative "${target}")
    endif()
    file(REMOVE "${FONTS_TO}/${name}")
    file(CREATE_LINK "${relative}" "${FONTS_TO}/${name}" SYMBOLIC)
    message(STATUS "Installing: ${FONTS_TO}/${name} -> ${relative}")
endforeach()
