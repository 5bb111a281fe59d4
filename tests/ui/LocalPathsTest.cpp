#include <QtTest>

#include "ui/LocalPaths.h"

// What a file manager names: which arguments and URLs are files of this machine, and where.
class LocalPathsTest : public QObject {
    Q_OBJECT

private slots:
    void argumentsArePathsOrUrls() {
        const struct {
            std::string argument, path;
            QString refused;
        } cases[] = {
            {"/v/clip.avi", "/v/clip.avi", ""},
            {"clip.avi", "/here/clip.avi", ""},
            {"../v/./clip.avi", "/v/clip.avi", ""},
            {"a:b.avi", "/here/a:b.avi", ""},  // a colon is part of a name
            {"file:///v/with%20space%20%231.avi", "/v/with space #1.avi", ""},
            {"file://localhost/v/clip.avi", "/v/clip.avi", ""},
            {"/v/caf\xe9.avi", "/v/caf\xe9.avi", ""},  // not UTF-8: the bytes stay
            {"file:///v/caf%E9.avi", "/v/caf\xe9.avi", ""},
            {"file://server/v/clip.avi", "", "file://server/v/clip.avi"},
            {"https://example.com/clip.avi", "", "https://example.com/clip.avi"},
            {"sftp://host/v/clip.avi", "", "sftp://host/v/clip.avi"},
        };
        for (const auto& c : cases) {
            const LocalPaths got = PathsFromArguments({c.argument}, "/here");
            QCOMPARE(got.paths, c.path.empty() ? std::vector<std::string>()
                                               : std::vector<std::string>{c.path});
            QCOMPARE(got.refused, c.refused.isEmpty() ? QStringList() : QStringList{c.refused});
        }
    }

    // What a second start hands to the running window, whose own folder is another.
    void argumentsForAnotherProcessNameTheSameFiles() {
        const std::vector<std::string> given = {"clip.avi",
                                                "",
                                                "../v/two\nlines.avi",
                                                "/v/caf\xe9.avi",
                                                "a:b.avi",
                                                "file:///v/with%20space.avi",
                                                "sftp://host/v/clip.avi"};
        const std::vector<std::string> handed = AbsoluteArguments(given, "/here/sub");
        QCOMPARE(handed,
                 (std::vector<std::string>{
                     "/here/sub/clip.avi", "/here/sub/../v/two\nlines.avi", "/v/caf\xe9.avi",
                     "/here/sub/a:b.avi", "file:///v/with%20space.avi", "sftp://host/v/clip.avi"}));
        // Taken from anywhere, they name the files they named from the second start's folder.
        const LocalPaths there = PathsFromArguments(handed, "/elsewhere");
        QCOMPARE(there.paths, PathsFromArguments(given, "/here/sub").paths);
        QCOMPARE(there.refused, QStringList{"sftp://host/v/clip.avi"});
    }

    void droppedUrlsKeepTheirOrder() {
        const LocalPaths got = PathsFromUrls(
            {QUrl("file:///v/b.avi"), QUrl("http://h/x.avi"), QUrl("file:///v/a%C3%A9.avi")});
        QCOMPARE(got.paths, (std::vector<std::string>{"/v/b.avi", "/v/a\xc3\xa9.avi"}));
        QCOMPARE(got.refused, QStringList{"http://h/x.avi"});
    }
};

QTEST_APPLESS_MAIN(LocalPathsTest)
#include "LocalPathsTest.moc"
