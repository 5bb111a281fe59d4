#pragma once

#include <string>
#include <vector>

#include "ProfileRecord.h"

// What is said when the selected output format names no profile.
inline constexpr const char* kNoOutputFormatSettings = "Fail to get output format settings. ";

// The profiles in database order; a profile is known everywhere by its index here.
struct ProfileTable {
    static constexpr int kCapacity = 64;

    std::vector<ProfileRecord> records;
    std::vector<std::string> names;

    int count() const { return static_cast<int>(records.size()); }
    // Null for an index that names no profile.
    const ProfileRecord* at(int i) const {
        return i >= 0 && i < count() ? &records[static_cast<std::size_t>(i)] : nullptr;
    }
};
