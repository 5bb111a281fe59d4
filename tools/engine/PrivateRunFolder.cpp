/*
 * Makes a uniquely named folder for a run and deletes its whole tree on destruction. An empty
 * folder_ means that none was made, so there is nothing to delete.
 */
#include "PrivateRunFolder.h"

#include "platform/FileOperations.h"
#include "platform/PathUtils.h"
#include "platform/PrivateFolders.h"

PrivateRunFolder::~PrivateRunFolder() {
    if (!folder_.empty()) {
        DeleteFolderTree(folder_);
    }
}

bool PrivateRunFolder::Create(const std::string& prefix, std::string* error) {
    const std::string base = GetPrivateTempFolder("rav");
    // Without a base the name would be a relative one, so nothing is tried.
    const std::string made =
        base.empty() ? std::string() : MakeUniqueFolder(base + prefix + "-XXXXXX");
    if (made.empty()) {
        *error = "no private temporary folder for the " + prefix;
        return false;
    }
    folder_ = made + "/";
    return true;
}
