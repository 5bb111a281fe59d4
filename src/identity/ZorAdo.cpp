/*
 * Supplies the product's texts and one flag through C functions, reading them from an ini file
 * with built-in fallbacks. Every getter goes through Values, which loads the file on the first
 * call and keeps the result.
 */
#include "ZorAdo.h"

#include <string>

#include "platform/IniFile.h"
#include "platform/PathUtils.h"

namespace {

struct Identity {
    std::string appName, company, fullname, email, appsite, buynow, filter;
    int isSub = 1;
};

const Identity& Values() {
    // A function-local static is initialised once, even when several threads make the first call
    // together. Later edits to the ini file show only after a restart.
    static const Identity identity = [] {
        const IniDocument file = IniDocument::Load(GetAppFolder() + "identity.ini");
        auto text = [&](const char* key, const char* def) {
            return file.GetString("identity", key, def, 1024);
        };
        Identity id;
        id.appName = text("app_name", "Tavik Video Converter");
        id.company = text("company", "Tavik Software");
        id.fullname = text("fullname", "Tavik Video Converter 1.0");
        id.email = text("email", "support@example.com");
        id.appsite = text("appsite", "https://www.example.com/");
        id.buynow = text("buynow", "https://www.example.com/order");
        // Pairs of a label and its patterns, divided by '|' and closed by "||". Each extension
        // stands in lower and upper case, so a new one needs adding twice.
        id.filter =
            text("filter",
                 "Video Files|*.avi;*.avf;*.divx;*.mpg;*.mpeg;*.mpe;*.vob;*.dat;*.mp4;*.m4v;"
                 "*.f4v;*.lrv;*.mkv;*.mov;*.qt;*.moov;*.wmv;*.asf;*.flv;*.3gp;*.3gpp;*.3g2;"
                 "*.3gp2;*.3gpp2;*.ts;*.mts;*.m2t;*.m2ts;*.rm;*.rmvb;*.ogv;*.ogg;*.ogm;*.webm;"
                 "*.dv;*.AVI;*.AVF;*.DIVX;*.MPG;*.MPEG;*.MPE;*.VOB;*.DAT;*.MP4;*.M4V;*.F4V;"
                 "*.LRV;*.MKV;*.MOV;*.QT;*.MOOV;*.WMV;*.ASF;*.FLV;*.3GP;*.3GPP;*.3G2;*.3GP2;"
                 "*.3GPP2;*.TS;*.MTS;*.M2T;*.M2TS;*.RM;*.RMVB;*.OGV;*.OGG;*.OGM;*.WEBM;"
                 "*.DV|All Files|*.*||");
        id.isSub = file.GetInt("identity", "is_sub", 1);
        return id;
    }();
    return identity;
}

}  // namespace

extern "C" {
// The text getters return pointers into the static Identity, which is const after loading; callers
// must not free them.
const char* zorado_app_name() {
    return Values().appName.c_str();
}
const char* zorado_company() {
    return Values().company.c_str();
}
const char* zorado_fullname() {
    return Values().fullname.c_str();
}
const char* zorado_email() {
    return Values().email.c_str();
}
const char* zorado_appsite() {
    return Values().appsite.c_str();
}
const char* zorado_buynow() {
    return Values().buynow.c_str();
}
const char* zorado_filter() {
    return Values().filter.c_str();
}
int zorado_is_sub() {
    return Values().isSub;
}
}
