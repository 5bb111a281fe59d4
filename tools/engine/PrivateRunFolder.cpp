#include "PrivateRunFolder.h"

#include <stdlib.h>

#include "platform/PathUtils.h"
#include "platform/PrivateFolders.h"

PrivateRunFolder::~PrivateRunFolder() {
    if (!folder_.empty()) {
        DeleteFolderTree(folder_);
    }
}

bool PrivateRunFolder::Create(const std::string& prefix, std::string* error) {
    const std::string base = GetPrivateTempFolder("rav");
    std::string pattern = base + prefix + "-XXXXXX";
    if (base.empty() || ::mkdtemp(pattern.data()) == nullptr) {
        *error = "no private temporary folder for the " + prefix;
        return false;
    }
    folder_ = pattern + "/";
    return true;
}
