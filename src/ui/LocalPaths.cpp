#include "LocalPaths.h"

#include <QDir>
#include <QRegularExpression>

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
            QUrl here = url;
            here.setHost(QString());  // Qt would keep "localhost" as a share name
            out.paths << here.toLocalFile();
        } else {
            out.refused << url.toDisplayString();
        }
    }
    return out;
}

LocalPaths PathsFromArguments(const QStringList& arguments, const QString& folder) {
    // A scheme and "//"; "a:b.avi" is an ordinary file name here.
    static const QRegularExpression urlForm("^[A-Za-z][A-Za-z0-9+.-]*://");
    LocalPaths out;
    const QDir base(folder);
    for (const QString& argument : arguments) {
        if (argument.isEmpty()) {
            continue;
        }
        if (urlForm.match(argument).hasMatch()) {
            const LocalPaths one = PathsFromUrls({QUrl(argument)});
            out.paths << one.paths;
            out.refused << one.refused;
        } else {
            out.paths << QDir::cleanPath(base.absoluteFilePath(argument));
        }
    }
    return out;
}
