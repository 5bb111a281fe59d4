#pragma once

#include <QList>
#include <QString>
#include <QStringList>
#include <QUrl>

// Files named from outside the window, by a file manager's drop or on the command line.
struct LocalPaths {
    QStringList paths;    // local files, absolute
    QStringList refused;  // what names no local file, as it was given
};

// Dropped URLs (text/uri-list, already decoded): file URLs of this machine are kept.
LocalPaths PathsFromUrls(const QList<QUrl>& urls);

// Every argument names a file: a path, relative ones from `folder`, or a URL as a desktop's
// %U hands them over.
LocalPaths PathsFromArguments(const QStringList& arguments, const QString& folder);
