#pragma once

#include <string>
#include <vector>

#include "PrivateRunFolder.h"

// The concat demuxer's list file of a stream-copy join, in a private folder of its own that
// goes with it.
class JoinList {
public:
    // Names the list cannot hold (line breaks) are listed as links of plain names to them.
    bool Write(const std::vector<std::string>& inputs, std::string* error);
    const std::string& path() const { return path_; }

private:
    PrivateRunFolder folder_;
    std::string path_;
};
