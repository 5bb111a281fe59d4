#pragma once

#include <istream>
#include <string>
#include <string_view>
#include <vector>

// The sources as a user gives them on the command line: files, folders and lists of paths, made
// absolute; each one that cannot be used comes with the reason.
class SourceArguments {
public:
    struct Source {
        std::string path;     // absolute, or as given when it cannot be made so
        std::string problem;  // empty when the file can be read
    };

    // Extensions (lower case, without the dot) that a folder's files are taken by.
    SourceArguments(std::vector<std::string> extensions, bool recursive)
        : extensions_(std::move(extensions)), recursive_(recursive) {}

    // A file is itself; a folder gives its files with a media extension (compared without case),
    // sorted, and those of its subfolders too when recursive, as Add Folder would.
    void Add(const std::string& argument);
    const std::vector<Source>& sources() const { return sources_; }

    // The "*.avi;*.mpg|All Files|*.*" filter's extensions, lower case; "*.*" is none.
    static std::vector<std::string> ExtensionsOfFilter(std::string_view filter);
    // One path a line (a CR before the line break dropped), or NUL-separated; empty ones skipped.
    static std::vector<std::string> ReadPathList(std::istream& in, bool nulSeparated);

private:
    void AddFolder(const std::string& folder);
    bool HasMediaExtension(const std::string& path) const;

    std::vector<std::string> extensions_;
    bool recursive_;
    std::vector<Source> sources_;
};
