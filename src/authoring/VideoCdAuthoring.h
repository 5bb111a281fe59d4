#pragma once

#include <string>

#include "authoring/AuthoringContext.h"

inline constexpr const char* kVideoCdXmlFailed = "Failed to make VideoCD XML file.";

// The description's path: the private temporary folder's vcd.xml, or "" when there is none.
std::string VideoCdDescriptionPath(const AuthoringContext& c);

// The VCD/SVCD tool's arguments for the description, with the image in c.imageFolder.
std::string BuildVcdImageArguments(const AuthoringContext& c, const std::string& description);

// The VCD/SVCD step after a successful batch loop. Returns the block status it leaves: 0
// success, 1 failure (already shown), 2 stopped by the user.
int AuthorVideoCdImage(AuthoringContext& c);
