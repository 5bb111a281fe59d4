#include "LocalPaths.h"

#include <filesystem>
#include <regex>

namespace {

bool IsLocalFileUrl(const QUrl& url) {
    // file://host/path names a file of another machine.
    return url.isLocalFile() && (url.host().isEmpty() || url.host() == "localhost");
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
            out.refused << url.toDisplayString();
        }
    }
    return out;
}

LocalPaths PathsFromArguments(const std::vector<std::string>& arguments,
                              const std::string& folder) {
    // A scheme and "//"; "a:b.avi" is an ordinary file name here.
    static const std::regex urlForm("^[A-Za-z][A-Za-z0-9+.-]*://");
    LocalPaths out;
    for (const std::string& argument : arguments) {
        if (argument.empty()) {
            continue;
        }
        if (std::regex_search(argument, urlForm)) {
            const LocalPaths one =
                PathsFromUrls({QUrl::fromEncoded(QByteArray::fromStdString(argument))});
            out.paths.insert(out.paths.end(), one.paths.begin(), one.paths.end());
            out.refused << one.refused;
        } else {
            std::filesystem::path path(argument);
            if (path.is_relative()) {
                path = std::filesystem::path(folder) / path;
            }
            out.paths.push_back(path.lexically_normal().string());
        }
    }
    return out;
}
