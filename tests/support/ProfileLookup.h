#pragma once

#include <string>

#include "profiles/ProfileTable.h"

// The index of the profile with that short name, -1 when there is none.
inline int ProfileIndexOf(const ProfileTable& profiles, const std::string& shortname) {
    for (int i = 0; i < profiles.count(); ++i) {
        if (profiles.records[static_cast<std::size_t>(i)].profile_shortname == shortname) {
            return i;
        }
    }
    return -1;
}
