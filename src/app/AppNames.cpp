#include "AppNames.h"

#include "SettingsLocation.h"
#include "platform/IniFile.h"
#include "platform/PathUtils.h"

std::string MakeBlockName(std::string_view appName) {
    // Blanks become '_' as the tools have always been told; '_' and '%' themselves, and every
    // byte that would need quoting or could be read as an option, are written as %XX, so two
    // names never share a block or a port.
    static const char kHex[] = "0123456789ABCDEF";
    std::string block;
    for (std::size_t i = 0; i < appName.size(); ++i) {
        const auto c = static_cast<unsigned char>(appName[i]);
        const bool plain = c > ' ' && c < 0x7F && c != '%' && c != '_' && c != '"' && c != '\\' &&
                           !(c == '-' && i == 0);
        if (c == ' ') {
            block += '_';
        } else if (plain) {
            block += static_cast<char>(c);
        } else {
            block += '%';
            block += kHex[c >> 4];
            block += kHex[c & 15];
        }
    }
    return block;
}

AppNames ReadAppNames(const std::string& appIniPath) {
    AppNames names;
    names.appName = ReadIniString(appIniPath, "main", "AppName", kDefaultAppName, 256);
    names.appTitle = names.appName;
    names.blockName = MakeBlockName(names.appName);
    return names;
}

int JoinerEditionOf(std::string_view identityAppName) {
    return identityAppName.find("Dizid Odarez") != std::string_view::npos ? 1 : 0;
}

std::string AppIniPath(const std::string& programFolder) {
    const std::string marker = programFolder + kPackageMarkerName;
    if (FileExists(marker) == 1) {
        const std::string named = ReadIniString(marker, "package", "AppIni", "", 1024);
        if (!named.empty() && named[0] == '/' && FileExists(named) == 1) {
            return named;
        }
    }
    return programFolder + "app.ini";
}
