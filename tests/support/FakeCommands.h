#pragma once

#include <stdlib.h>
#include <sys/stat.h>

#include <string>

#include "support/TempDir.h"

// While it lives, PATH is only a folder of shell scripts standing in for commands.
class FakeCommands {
public:
    FakeCommands() : saved_(std::getenv("PATH") != nullptr ? std::getenv("PATH") : "") {
        ::setenv("PATH", bin_.path().c_str(), 1);
    }
    ~FakeCommands() { ::setenv("PATH", saved_.c_str(), 1); }
    FakeCommands(const FakeCommands&) = delete;
    FakeCommands& operator=(const FakeCommands&) = delete;

    // The folder, for files the scripts read or write; ends in '/'.
    const std::string& folder() const { return bin_.path(); }
    // A command running body with /bin/sh (PATH holds no other program: name them in full).
    void Add(const std::string& name, const std::string& body) const {
        WriteFile(bin_ / name, "#!/bin/sh\n" + body + "\n");
        ::chmod((bin_ / name).c_str(), 0755);
    }

private:
    TempDir bin_;
    std::string saved_;
};
