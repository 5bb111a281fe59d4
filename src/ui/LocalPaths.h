#pragma once

#include <QList>
#include <QString>
#include <QStringList>
#include <QUrl>
#include <string>
#include <vector>

// Files named from outside the window, by a file manager's drop or on the command line.
struct LocalPaths {
    std::vector<std::string> paths;  // local files, absolute, the bytes of their names
    QStringList refused;             // what names no local file, as it was given
};

// Dropped URLs (text/uri-list): file URLs of this machine are kept.
LocalPaths PathsFromUrls(const QList<QUrl>& urls);

// Every argument names a file: a path, relative ones from `folder`, or a URL as a desktop's
// %U hands them over.
LocalPaths PathsFromArguments(const std::vector<std::string>& arguments, const std::string& folder);

// The arguments as another process takes them: relative paths joined to `folder`, absolute
// paths and URLs as given, empty ones left out.
std::vector<std::string> AbsoluteArguments(const std::vector<std::string>& arguments,
                                           const std::string& folder);
