/*
 * Walks the HTML manual in the program folder from its overview page, and checks that the Help
 * button and F1 open the right pages. Targets pulls the local links out of one page, and the walk
 * feeds them back in until no new page turns up. The window tests catch each requested address in
 * opened through the opener given to the window, and init empties that list whenever it builds a
 * new window.
 */
#include <QApplication>
#include <QDialog>
#include <QFile>
#include <QImage>
#include <QRegularExpression>
#include <QSet>
#include <QTableView>
#include <QToolButton>
#include <QUrl>
#include <QtTest>
#include <memory>

#include "app/AppGlobals.h"
#include "support/FakePrompter.h"
#include "support/TempDir.h"
#include "support/WhenOpen.h"
#include "ui/CConverterDlg.h"
#include "ui/CSettingsDlg.h"
#include "ui/CVideoEditorDlg.h"
#include "ui/SourceRowsModel.h"

namespace {

const QString kHelp = QStringLiteral(PROGRAM_DIR "/Help/");

// The local pages and pictures a page points at, as files; addresses elsewhere are left out.
QStringList Targets(const QString& page) {
    QFile file(page);
    if (!file.open(QIODevice::ReadOnly)) {
        return {};
    }
    const QString html = QString::fromUtf8(file.readAll());
    QStringList out;
    // The group stops at a quote or #, so a fragment is dropped and a link made of a fragment
    // alone does not match. A link to ../Discs/Discs.htm#dvd in Overview/Overview.htm yields the
    // file Discs/Discs.htm under Help.
    static const QRegularExpression link(R"((?:href|src)="([^"#]+)(?:#[^"]*)?")");
    for (auto it = link.globalMatch(html); it.hasNext();) {
        const QString target = it.next().captured(1);
        if (!target.contains(':')) {
            out << QFileInfo(QFileInfo(page).dir(), target).absoluteFilePath();
        }
    }
    return out;
}

}  // namespace

// The manual in the program folder, and the window's ways into it.
class HelpPagesTest : public QObject {
    Q_OBJECT

    TempDir runtime, temp;
    AppGlobals globals;
    FakePrompter prompter;
    std::unique_ptr<CConverterDlg> dlg;
    QStringList opened;

private slots:
    void initTestCase() {
        qputenv("XDG_RUNTIME_DIR", QByteArray::fromStdString(runtime.path()));
        qputenv("TMPDIR", QByteArray::fromStdString(temp.path()));
        globals.appName = globals.appTitle = "Help Test";
        // The process id gives test processes that run at the same time different block names.
        globals.blockName = "Help_Test_" + std::to_string(QCoreApplication::applicationPid());
        globals.settings.OutputFolder = temp.path();
    }
    void init() {
        opened.clear();
        dlg = std::make_unique<CConverterDlg>(globals, PROGRAM_DIR "/");
        dlg->SetPrompter(&prompter);
        dlg->SetUrlOpener([this](const QString& url) { opened << url; });
        dlg->show();
    }
    void cleanup() { dlg.reset(); }

    // Every page the overview links to, every picture of those pages, and the pages' own links.
    void everyPageAndPictureTheOverviewNamesExists() {
        const QString overview = kHelp + "Overview/Overview.htm";
        QVERIFY(QFile::exists(overview));
        QStringList pages{overview};
        QSet<QString> seen;
        int pictures = 0;
        while (!pages.isEmpty()) {
            const QString page = pages.takeFirst();
            // A page can be queued several times, by links from several pages or back to itself.
            // Skipping the ones already read is what lets the loop end.
            if (seen.contains(page)) {
                continue;
            }
            seen.insert(page);
            for (const QString& target : Targets(page)) {
                QVERIFY2(QFile::exists(target), qPrintable(page + " names " + target));
                if (target.endsWith(".htm")) {
                    pages << target;
                } else if (target.endsWith(".png")) {
                    // Being on disk is not enough for a picture: QImage is null when the file
                    // cannot be decoded.
                    QVERIFY2(!QImage(target).isNull(), qPrintable(target));
                    ++pictures;
                }
            }
        }
        // The tasks the manual covers, each its own page.
        for (const char* task : {"Sources", "OutputFormats", "Advanced", "Trimming", "Subtitles",
                                 "Discs", "Joining", "Settings", "BatchMode", "Troubleshooting"}) {
            const QString page = kHelp + task + "/" + task + ".htm";
            // Looked up in seen and not on disk, so a page that no link leads to fails here. seen
            // holds plain strings, so Targets must spell a path just as kHelp does.
            QVERIFY2(seen.contains(page), qPrintable(page));
        }
        // Catches a walk that met no picture at all, which would pass the checks above without
        // testing one.
        QVERIFY(pictures > 0);
    }

    // The program folder's copy of the package's icon, when no theme has it.
    void theWindowShowsThePackagesIcon() {
        QVERIFY(!dlg->windowIcon().isNull());
        QVERIFY(!dlg->windowIcon().pixmap(32, 32).isNull());
    }

    void helpAndF1OpenTheOverview() {
        QTest::mouseClick(dlg->findChild<QToolButton*>("Help"), Qt::LeftButton);
        QTest::keyClick(dlg->sourceList(), Qt::Key_F1);
        const QString overview = QUrl::fromLocalFile(kHelp + "Overview/Overview.htm").toString();
        QCOMPARE(opened, (QStringList{overview, overview}));
    }

    // F1 in a dialog opens the page about that dialog.
    void f1InADialogOpensItsPage() {
        SourceItem item;
        item.path = "/videos/a.avi";
        item.duration = 60;
        item.endTime = 60;
        dlg->rows()->Append(item);
        dlg->sourceList()->selectRow(0);
        // The handler is set before the call that opens the dialog; its reject closes the dialog,
        // so that OnSplit can return to the test.
        WhenOpen<CVideoEditorDlg>("", [](CVideoEditorDlg* d) {
            QTest::keyClick(d, Qt::Key_F1);
            d->reject();
        });
        dlg->OnSplit();
        QCOMPARE(opened.size(), qsizetype(1));
        QVERIFY2(opened[0].endsWith("/Help/Trimming/Trimming.htm"), qPrintable(opened[0]));
        QVERIFY(QFile::exists(QUrl(opened[0]).toLocalFile()));
        WhenOpen<CSettingsDlg>("", [](CSettingsDlg* d) {
            QTest::keyClick(d, Qt::Key_F1);
            d->reject();
        });
        dlg->OnSettings();
        // opened still holds the page requested from the editor, so the settings page is the
        // second entry.
        QCOMPARE(opened.size(), qsizetype(2));
        QVERIFY2(opened[1].endsWith("/Help/Settings/Settings.htm"), qPrintable(opened[1]));
    }
};

QTEST_MAIN(HelpPagesTest)
#include "HelpPagesTest.moc"
