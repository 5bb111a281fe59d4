/*
 * Checks that a folder path is well formed and, on request, creates it one level at a time.
 * ValidateFolder goes through the path first without touching the disk, asks the user if the
 * folder is missing, and only after a Yes goes through it again to create it.
 */
#include "OutputFolder.h"

#include "platform/PathUtils.h"

bool IsValidFolderName(const std::string& segment) {
    if (segment.empty()) {
        return false;
    }
    auto edge = [](char c) { return c == '\t' || c == ' ' || c == '.'; };
    if (edge(segment.front()) || edge(segment.back())) {
        return false;
    }
    return segment.find_first_of("\"*/:<>?\\|") == std::string::npos;
}

int CheckFolderPath(const std::string& path, bool checkOnly) {
    if (path.empty() || path.front() != '/') {
        return 1;
    }
    if (path.size() == 1) {
        return 0;  // the root
    }
    std::size_t start = 1;
    while (true) {
        const std::size_t slash = path.find('/', start);
        const std::string segment =
            path.substr(start, slash == std::string::npos ? std::string::npos : slash - start);
        // A doubled '/' yields an empty segment and is refused here.
        if (!IsValidFolderName(segment)) {
            return 1;
        }
        // Levels are made while the walk goes on, so a bad segment further along would leave the
        // earlier ones behind. ValidateFolder avoids this by checking the whole path beforehand.
        if (!checkOnly) {
            // For "/a/b" this is "/a" and then "/a/b"; at the last segment slash is npos, which
            // takes the whole path.
            const std::string upTo = path.substr(0, slash);
            if (!MakeFolderPath(upTo) || !FolderExists(upTo)) {
                return 2;
            }
        }
        if (slash == std::string::npos) {
            return 0;
        }
        if (slash + 1 == path.size()) {
            return 1;  // a trailing '/' is only right for the root
        }
        start = slash + 1;
    }
}

namespace {

void ShowFolderError(int r, const std::string& path, Prompter& prompter, const std::string& title) {
    const std::string text =
        r == 1 ? "The folder:\n\n" + path + "\n\nis invalid. Please reenter."
               : "The folder:\n\n" + path + "\n\ncan not be created. Please double check.";
    prompter.Show(text, title, Prompter::Buttons::Ok, Prompter::Icon::Warning);
}

}  // namespace

int ValidateFolder(const std::string& path, Prompter& prompter, const std::string& title) {
    int r = CheckFolderPath(path, true);
    if (r != 0) {
        ShowFolderError(r, path, prompter, title);
        return r;
    }
    if (!FolderExists(path)) {
        const std::string ask =
            "The folder:\n\n" + path + "\n\ndoes not exist. Do you want the folder to be created?";
        if (prompter.Show(ask, title, Prompter::Buttons::YesNo, Prompter::Icon::Question) !=
            Prompter::Answer::Yes) {
            // The user has just answered, so no further message is shown.
            return -1;
        }
        r = CheckFolderPath(path, false);
        if (r != 0) {
            ShowFolderError(r, path, prompter, title);
            return r;
        }
    }
    return 0;
}
