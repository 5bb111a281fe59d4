#pragma once

#include <cstdint>
#include <string>
#include <string_view>

// A 64-bit FNV-1a hash: short names for texts of any length.
uint64_t NameHash(std::string_view text);

// A name turned into one safe file-name component: letters, digits, '.', '_' and '-' stay, every
// other byte becomes %XX, so different names never meet; very long names end in a hash.
std::string EncodeFileNameComponent(std::string_view name);

// Makes sure the folder exists, is a real folder owned by this user, and nobody else may enter
// it (mode 0700). False when it exists in any other shape, which is refused rather than repaired.
bool EnsurePrivateFolder(const std::string& folder);

// The per-user runtime folder, ending in '/': $XDG_RUNTIME_DIR when usable, else a private
// folder under /tmp named with the user id. Empty when neither can be had safely.
std::string GetRuntimeFolder();

// The temporary folder of this user and application name, ending in '/', mode 0700: inside
// $XDG_RUNTIME_DIR when that is private, else one made with an unpredictable name under $TMPDIR
// (or /tmp) and found again by later calls. Empty when it cannot be had safely, with the folder
// and the reason in *why.
std::string GetPrivateTempFolder(std::string_view appName, std::string* why = nullptr);
