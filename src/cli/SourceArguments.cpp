/*
 * Turns command line arguments into a list of source files, each with an empty problem or the
 * reason it cannot be used. Add sorts an argument into standard input, folder, regular file or
 * something else; a folder is scanned for files whose extension is in the list given at
 * construction. Problems are recorded as entries rather than thrown, so one bad argument does not
 * stop the others. The two static helpers prepare the input: extensions from a dialog filter and
 * paths from a list.
 */
#include "SourceArguments.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <system_error>

namespace fs = std::filesystem;

namespace {

// Changes ASCII letters only, so the bytes of UTF-8 characters stay whole and the locale has no
// say.
std::string Lower(std::string_view text) {
    std::string lower(text);
    for (char& c : lower) {
        if (c >= 'A' && c <= 'Z') {
            c = static_cast<char>(c - 'A' + 'a');
        }
    }
    return lower;
}

// Empty when the file opens for reading, else the system's reason.
std::string ReadProblem(const std::string& path) {
    std::FILE* f = std::fopen(path.c_str(), "rb");
    if (f == nullptr) {
        // errno must be read before another call can change it.
        return std::strerror(errno);
    }
    std::fclose(f);
    return {};
}

}  // namespace

std::vector<std::string> SourceArguments::ExtensionsOfFilter(std::string_view filter) {
    std::vector<std::string> extensions;
    std::size_t start = 0;
    while (start < filter.size()) {
        std::size_t end = filter.find_first_of(";|", start);
        if (end == std::string_view::npos) {
            end = filter.size();
        }
        const std::string_view pattern = filter.substr(start, end - start);
        // Descriptions fail the "*." test and a bare "*." the length test, so "*.avi;*.MPG|All
        // Files|*.*" gives avi and mpg.
        if (pattern.size() > 2 && pattern.substr(0, 2) == "*." && pattern != "*.*") {
            const std::string e = Lower(pattern.substr(2));
            if (std::find(extensions.begin(), extensions.end(), e) == extensions.end()) {
                extensions.push_back(e);
            }
        }
        start = end + 1;
    }
    return extensions;
}

std::vector<std::string> SourceArguments::ReadPathList(std::istream& in, bool nulSeparated) {
    std::vector<std::string> paths;
    for (std::string line; std::getline(in, line, nulSeparated ? '\0' : '\n');) {
        // In a NUL-separated list a CR may belong to the name, so it is kept there.
        if (!nulSeparated && !line.empty() && line.back() == '\r') {
            line.pop_back();
        }
        if (!line.empty()) {
            paths.push_back(line);
        }
    }
    return paths;
}

bool SourceArguments::HasMediaExtension(const std::string& path) const {
    const std::string name = fs::path(path).filename().string();
    const std::size_t dot = name.rfind('.');
    // A name that only starts with a dot, such as ".avi", is a hidden file without an extension.
    if (dot == std::string::npos || dot == 0) {
        return false;
    }
    const std::string e = Lower(std::string_view(name).substr(dot + 1));
    return std::find(extensions_.begin(), extensions_.end(), e) != extensions_.end();
}

void SourceArguments::Add(const std::string& argument) {
    if (argument == "-") {
        sources_.push_back({argument,
                            "standard input cannot be a source (--files-from - reads "
                            "the paths from it)"});
        return;
    }
    std::error_code ec;
    // Folds "." and ".." by the text alone. On an error the argument is reported as it was given,
    // since no absolute path came of it.
    const std::string path = fs::absolute(argument, ec).lexically_normal().string();
    if (ec) {
        sources_.push_back({argument, ec.message()});
        return;
    }
    const fs::file_status st = fs::status(path, ec);
    if (ec) {
        sources_.push_back({path, ec.message()});
    } else if (fs::is_directory(st)) {
        AddFolder(path);
    } else if (!fs::is_regular_file(st)) {
        // Opening a named pipe would wait for a writer; a device is no video file.
        sources_.push_back({path, "not a regular file"});
    } else {
        sources_.push_back({path, ReadProblem(path)});
    }
}

void SourceArguments::AddFolder(const std::string& folder) {
    std::vector<std::string> found;
    std::error_code ec;
    auto take = [&](const fs::directory_entry& e) {
        // An error code of its own: an entry that cannot be examined is passed over without ending
        // the scan.
        std::error_code fileEc;
        if (e.is_regular_file(fileEc) && HasMediaExtension(e.path().string())) {
            found.push_back(e.path().string());
        }
    };
    if (recursive_) {
        // Subfolders that may not be read are skipped, and links to folders are not entered, as no
        // option asks for that. increment(ec) reports a failure through ec, where ++ would throw.
        fs::recursive_directory_iterator it(folder, fs::directory_options::skip_permission_denied,
                                            ec);
        for (; !ec && it != fs::recursive_directory_iterator(); it.increment(ec)) {
            take(*it);
        }
    } else {
        fs::directory_iterator it(folder, ec);
        for (; !ec && it != fs::directory_iterator(); it.increment(ec)) {
            take(*it);
        }
    }
    // A scan that breaks off gives the folder's error alone; the files found until then are
    // dropped, so a partial folder is not taken for a whole one.
    if (ec) {
        sources_.push_back({folder, ec.message()});
        return;
    }
    if (found.empty()) {
        sources_.push_back({folder, recursive_ ? "a folder without media files"
                                               : "a folder without media files (--recursive "
                                                 "looks into its subfolders)"});
        return;
    }
    // The order in which a folder lists its files is unspecified; sorting makes runs repeatable.
    std::sort(found.begin(), found.end());
    for (const std::string& path : found) {
        sources_.push_back({path, ReadProblem(path)});
    }
}
