#include "AppNames.h"

#include <algorithm>

#include "platform/IniFile.h"

std::string MakeBlockName(std::string_view appName) {
    std::string block(appName);
    std::replace(block.begin(), block.end(), ' ', '_');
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
