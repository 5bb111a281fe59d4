#pragma once

#include <string>

#include "profiles/AppSettings.h"
#include "profiles/ProfileRecord.h"

class BatchWindow;
class Prompter;

// For a keep-format profile the checked items must agree: size, frame rate, sample rate,
// channels, and the codecs without regard to letter case (copied pieces of other rates or sound
// formats would play out of step). 1 when Convert may go on; else 0 after the message.
int CheckJoinCompatibility(const ProfileRecord& profile, BatchWindow& window, Prompter& prompter,
                           const std::string& title);

// The options a join run gets after its -sfm piece.
std::string JoinOptions(const ProfileRecord& profile, const ProfileChoice& choice,
                        const std::string& outputExtension);

inline constexpr const char* kJoinIncompatible =
    "\nThe videos can't be joined to the format same as original video!\n\nThe videoes which you "
    "want to join must have same video codec, audio codec, resolution, framerate.\n\n";
