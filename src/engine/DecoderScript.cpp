/*
 * Builds the script text for one source, writes it to a path fixed at construction and removes it
 * again. UseDecoderScript is the separate choice, per item, of whether that route is taken at all.
 */
#include "DecoderScript.h"

#include <cstdio>
#include <fstream>

#include "platform/PathUtils.h"
#include "text/TextFormat.h"

DecoderScript::DecoderScript(const std::string& folder, const std::string& buyNowAddress) {
    // The size test keeps the subtraction from wrapping; an address of five characters or fewer is
    // used whole.
    const std::string tail =
        buyNowAddress.size() > 5 ? buyNowAddress.substr(buyNowAddress.size() - 5) : buyNowAddress;
    // Without its private folder the script would land in the current folder.
    if (!folder.empty()) {
        path_ = folder + "temp_0000_" + tail + ".tvk";
    }
}

std::string DecoderScript::Text(const std::string& sourcePath) {
    return "DirectShowSource(\"" + DoubleBackslashes(sourcePath) +
           "\",fps=30.0,convertfps=true)\nSubtitle(\" \",size=12,x=-1,y=-1)";
}

int DecoderScript::Write(const std::string& sourcePath) const {
    if (path_.empty() || sourcePath.find_first_of("\r\n") != std::string::npos) {
        return 0;
    }
    std::ofstream out(path_, std::ios::binary | std::ios::trunc);
    if (!out) {
        return 0;
    }
    const std::string text = Text(sourcePath);
    out.write(text.data(), static_cast<std::streamsize>(text.size()));
    // Closing flushes the buffer, so testing the stream afterwards also catches a failed final
    // write, such as on a full disk.
    out.close();
    return out ? 1 : 0;
}

void DecoderScript::Remove() const {
    if (!path_.empty()) {
        std::remove(path_.c_str());
    }
}

bool UseDecoderScript(int decodeEngine, const SourceItem& item) {
    switch (decodeEngine) {
        case 1:
            return false;
        case 2:
            return true;
        // Any other setting, 0 included, follows the item's own decodePath.
        default:
            return item.decodePath == 1;
    }
}
