/*
 * Turns dropped URLs and command-line arguments into local paths kept as raw bytes, and collects
 * URLs that name no local file as refused. Arguments in URL form take the same route as drops, so
 * both follow one rule; other arguments are paths, joined to the given folder when relative.
 */
#include "LocalPaths.h"

#include <filesystem>
#include <regex>

namespace {

bool IsLocalFileUrl(const QUrl& url) {
    // file://host/path names a file of another machine.
    return url.isLocalFile() && (url.host().isEmpty() || url.host() == "localhost");
}

bool HasUrlForm(const std::string& argument) {
    // A scheme and "//"; "a:b.avi" is an ordinary file name here.
    static const std::regex urlForm("^[A-Za-z][A-Za-z0-9+.-]*://");
    return std::regex_search(argument, urlForm);
}

}  // namespace

LocalPaths PathsFromUrls(const QList<QUrl>& urls) {
    LocalPaths out;
    for (const QUrl& url : urls) {
        if (IsLocalFileUrl(url)) {
            // From the encoded form, so bytes that are not UTF-8 stay the bytes of the name.
            out.paths.push_back(
                QByteArray::fromPercentEncoding(url.path(QUrl::FullyEncoded).toLatin1())
                    .toStdString());
        } else {
            // The display form leaves out a password contained in the URL.
            out.refused << url.toDisplayString();
        }
    }
    return out;
}

LocalPaths PathsFromArguments(const std::vector<std::string>& arguments,
                              const std::string& folder) {
    LocalPaths out;
    for (const std::string& argument : arguments) {
        if (argument.empty()) {
            continue;
        }
        if (HasUrlForm(argument)) {
            const LocalPaths one =
                PathsFromUrls({QUrl::fromEncoded(QByteArray::fromStdString(argument))});
            out.paths.insert(out.paths.end(), one.paths.begin(), one.paths.end());
            out.refused << one.refused;
        } else {
            std::filesystem::path path(argument);
            if (path.is_relative()) {
                path = std::filesystem::path(folder) / path;
            }
            // Normalised by text alone, without touching the disk or resolving links:
            // "../b/./c.avi" from "/home/a" gives "/home/b/c.avi".
            out.paths.push_back(path.lexically_normal().string());
        }
    }
    return out;
}

std::vector<std::string> AbsoluteArguments(const std::vector<std::string>& arguments,
                                           const std::string& folder) {
    std::vector<std::string> out;
    for (const std::string& argument : arguments) {
        if (argument.empty()) {
            continue;
        }
        const std::filesystem::path path(argument);
        // Joined but not normalised: "../b.avi" from "/home/a" stays "/home/a/../b.avi". URLs must
        // pass unchanged, since joining one to the folder would make it an ordinary path.
        out.push_back(HasUrlForm(argument) || path.is_absolute()
                          ? argument
                          : (std::filesystem::path(folder) / path).string());
    }
    return out;
}
