/*
 * Writes the list file for a stream-copy join into a folder created for it. Empty text from
 * ConcatListText is taken to mean that a name cannot be listed; all inputs are then linked under
 * numbered names and the list is made from the links.
 */
#include "JoinList.h"

#include <filesystem>
#include <fstream>

#include "FfmpegCommand.h"
#include "platform/FileOperations.h"

bool JoinList::Write(const std::vector<std::string>& inputs, std::string* error) {
    if (!folder_.Create("join", error)) {
        return false;
    }
    std::string text = ConcatListText(inputs);
    if (text.empty()) {
        std::vector<std::string> links;
        for (std::size_t i = 0; i < inputs.size(); ++i) {
            const std::string link = folder_.path() + "input-" + std::to_string(i);
            std::error_code ec;
            // The target is made absolute because a relative one would be resolved from the link's
            // own folder.
            const std::string target = std::filesystem::absolute(inputs[i], ec).string();
            if (ec || !MakeSymbolicLink(target, link)) {
                *error = "cannot link " + inputs[i] + " for the join list";
                return false;
            }
            links.push_back(link);
        }
        text = ConcatListText(links);
    }
    path_ = folder_.path() + "list.ffconcat";
    std::ofstream out(path_, std::ios::binary | std::ios::trunc);
    out.write(text.data(), static_cast<std::streamsize>(text.size()));
    // Closing comes before the test, so that an error in writing out the last buffered bytes is
    // noticed.
    out.close();
    if (text.empty() || !out) {
        *error = "cannot write the join list " + path_;
        return false;
    }
    return true;
}
