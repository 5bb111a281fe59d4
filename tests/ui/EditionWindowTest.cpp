/*
 * Checks that the converter window shows or hides its subtitle commands and labels its convert
 * button as the zorado functions report for the edition in use. init builds a new window with one
 * selected row before each test and cleanup destroys it afterwards, while globals and the prompter
 * live on. The tests ask for the edition first and derive what they expect from it, so the same
 * code holds whichever edition it runs with.
 */
#include <QMenu>
#include <QTableView>
#include <QToolButton>
#include <QtTest>
#include <cstring>
#include <memory>

#include "app/AppGlobals.h"
#include "identity/ZorAdo.h"
#include "support/FakePrompter.h"
#include "support/TempDir.h"
#include "ui/CConverterDlg.h"
#include "ui/SourceRowsModel.h"

// Checks the window against the edition that the identity file beside this program names; CTest
// runs it from copies with different identity files.
class EditionWindowTest : public QObject {
    Q_OBJECT

    TempDir runtime, temp, program;
    AppGlobals globals;
    std::unique_ptr<CConverterDlg> dlg;
    FakePrompter prompter;

private slots:
    void init() {
        qputenv("XDG_RUNTIME_DIR", QByteArray::fromStdString(runtime.path()));
        qputenv("TMPDIR", QByteArray::fromStdString(temp.path()));
        globals.appName = globals.appTitle = "Edition Test";
        globals.blockName = "Edition_Test";
        dlg = std::make_unique<CConverterDlg>(globals, program.path());
        dlg->SetPrompter(&prompter);
        dlg->show();
        SourceItem item;
        item.path = "/videos/a.avi";
        dlg->rows()->Append(item);
        dlg->sourceList()->selectRow(0);
    }
    void cleanup() { dlg.reset(); }

    void subtitleCommandsFollowTheEdition() {
        const bool sub = zorado_is_sub() == 1;
        // The button must exist in either edition; just its visibility differs. isVisible is true
        // only once the window itself is shown, which init has done.
        auto* button = dlg->findChild<QToolButton*>("Side Subtitle");
        QVERIFY(button != nullptr);
        QCOMPARE(button->isVisible(), sub);
        // The test takes ownership of the menu and deletes it at the end.
        std::unique_ptr<QMenu> menu(dlg->BuildContextMenu());
        bool entry = false;
        for (QAction* a : menu->actions()) {
            entry = entry || a->text() == "Subtitle...";
        }
        QCOMPARE(entry, sub);
        if (!sub) {
            dlg->SetBusyFlag(true);  // even the busy refusal must not answer
            QTest::keyClick(dlg->sourceList(), Qt::Key_T, Qt::ControlModifier);
            dlg->SetBusyFlag(false);
            QVERIFY(prompter.shown.empty());
        }
    }

    void theJoinerEditionNamesItsButton() {
        const bool joiner = std::strstr(zorado_app_name(), "Dizid Odarez") != nullptr;
        // init does not set isJoinerEdition, so the value has to come from the code under test.
        QCOMPARE(globals.isJoinerEdition, joiner ? 1 : 0);
        auto* convert = dlg->findChild<QToolButton*>(joiner ? "Join" : "Convert");
        QVERIFY(convert != nullptr);
        QCOMPARE(convert->text(), QString(joiner ? "Joi&n" : "&Convert"));
        QCOMPARE(convert->toolTip(), QString(joiner ? "Join Now!" : "Start Converting"));
    }
};

QTEST_MAIN(EditionWindowTest)
#include "EditionWindowTest.moc"
