#pragma once

#include <string>

// Which product this process is. Read once at start-up from the identity library and handed to
// everything that behaves differently by edition.
struct Edition {
    std::string appName;  // the identity's application name
    std::string company;
    std::string fullName;
    std::string email;
    std::string appSite;
    std::string buyNow;      // the order address; also names the decoder script
    std::string filter;      // Add Files filter, "Video|*.avi;*.mpg|...||"
    bool subtitles = false;  // burns subtitles in (engine rav) or not (engine dede)
    bool joiner = false;     // joins the sources into one instead of converting each
};
