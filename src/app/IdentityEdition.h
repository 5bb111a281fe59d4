#pragma once

#include "AppNames.h"
#include "Edition.h"
#include "identity/ZorAdo.h"

// The edition the identity library names; called once by each way of starting the program,
// which links the library (the rest of the logic never asks it).
inline Edition ReadIdentityEdition() {
    Edition e;
    e.appName = zorado_app_name();
    e.company = zorado_company();
    e.fullName = zorado_fullname();
    e.email = zorado_email();
    e.appSite = zorado_appsite();
    e.buyNow = zorado_buynow();
    e.filter = zorado_filter();
    e.subtitles = zorado_is_sub() == 1;
    e.joiner = JoinerEditionOf(e.appName) == 1;
    return e;
}
