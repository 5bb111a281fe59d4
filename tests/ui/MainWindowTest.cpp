/*
 * Calls the main window's commands directly, by key and by mouse click, and checks the list, the
 * selection, the totals, the messages and which actions are enabled. Rows go straight into the
 * model, so their paths need not name real files. Each test gets a new window, while settings and
 * prompter are shared; init empties the prompter's record because many tests count the messages.
 * Helpers fill the list, select rows and read back order and selection.
 */
#include <QAbstractButton>
#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QDialog>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QTableView>
#include <QToolButton>
#include <QtTest>
#include <memory>

#include "app/AppGlobals.h"
#include "support/FakePrompter.h"
#include "support/TempDir.h"
#include "ui/CConverterDlg.h"
#include "ui/CSizeRange.h"
#include "ui/SourceRowsModel.h"

namespace {

// Selects the full length, as the end equals the duration. The fixed folder in front of the name
// is what Order cuts off again.
SourceItem Item(const std::string& name, int seconds) {
    SourceItem item;
    item.path = "/videos/" + name;
    item.width = 320;
    item.height = 240;
    item.duration = static_cast<uint32_t>(seconds);
    item.endTime = seconds;
    return item;
}

}  // namespace

// The window's own commands on rows put straight into its list.
class MainWindowTest : public QObject {
    Q_OBJECT

    TempDir runtime, temp, program;
    AppGlobals globals;
    std::unique_ptr<CConverterDlg> dlg;
    FakePrompter prompter;

    // The lengths grow by a minute per row, 60, 120, 180 seconds and so on, so a total reveals
    // which rows were counted.
    void Fill(int n) {
        for (int i = 0; i < n; ++i) {
            dlg->rows()->Append(Item("clip" + std::to_string(i) + ".avi", 60 * (i + 1)));
        }
    }
    void Select(std::initializer_list<int> rows) {
        dlg->sourceList()->clearSelection();
        for (int r : rows) {
            // Adds to the selection instead of replacing it, which is why the old one is cleared
            // first.
            dlg->sourceList()->selectionModel()->select(
                dlg->rows()->index(r, 0), QItemSelectionModel::Select | QItemSelectionModel::Rows);
        }
    }
    std::vector<std::string> Order() const {
        std::vector<std::string> names;
        for (int i = 0; i < dlg->rows()->rowCount(); ++i) {
            // Skips the 8 characters of "/videos/".
            names.push_back(dlg->rows()->list().at(i)->path.substr(8));
        }
        return names;
    }
    std::vector<int> Selected() const {
        std::vector<int> rows;
        for (const QModelIndex& i : dlg->sourceList()->selectionModel()->selectedRows()) {
            rows.push_back(i.row());
        }
        // Qt promises no order for selected rows, so they are sorted before a test compares them.
        std::sort(rows.begin(), rows.end());
        return rows;
    }
    // Finds an entry by its exact text and returns null if there is none; the callers use the
    // result without a test.
    QAction* Entry(QMenu* menu, const char* text) {
        for (QAction* a : menu->actions()) {
            if (a->text() == text) {
                return a;
            }
        }
        return nullptr;
    }

private slots:
    void initTestCase() {
        qputenv("XDG_RUNTIME_DIR", QByteArray::fromStdString(runtime.path()));
        qputenv("TMPDIR", QByteArray::fromStdString(temp.path()));
        globals.appName = globals.appTitle = "Main Window Test";
        globals.blockName = "Main_Window_Test";
        globals.settings.OutputFolder = temp.path();
    }
    // Runs before each test function. The prompter has to be set before a command can ask
    // something, or the question would not reach the fake one.
    void init() {
        prompter.shown.clear();
        dlg = std::make_unique<CConverterDlg>(globals, program.path());
        dlg->SetPrompter(&prompter);
        dlg->show();
    }
    void cleanup() { dlg.reset(); }

    void removeSelectsTheRowThatTookThePlace() {
        Fill(5);
        Select({2, 4});
        dlg->OnRemove();
        QCOMPARE(Order(), (std::vector<std::string>{"clip0.avi", "clip1.avi", "clip3.avi"}));
        // Of five rows, 2 and 4 are gone, and row 2 now holds clip3. Removing rows 1 and 2 next
        // leaves nothing at row 1, so the selection falls back to the last row, 0.
        QCOMPARE(Selected(), std::vector<int>{2});
        Select({1, 2});
        dlg->OnRemove();
        QCOMPARE(Selected(), std::vector<int>{0});
        QVERIFY(prompter.shown.empty());
    }

    void moveDownAndUpKeepTheBlockTogether() {
        Fill(4);
        Select({1, 2});
        // Rows 1 and 2 change places with clip3 below them, and the selection moves along to 2 and
        // 3.
        dlg->OnMoveDown();
        QCOMPARE(Order(),
                 (std::vector<std::string>{"clip0.avi", "clip3.avi", "clip1.avi", "clip2.avi"}));
        QCOMPARE(Selected(), (std::vector<int>{2, 3}));
        dlg->OnMoveDown();  // the last row is selected: nothing moves
        QCOMPARE(Order()[3], std::string("clip2.avi"));
        dlg->OnMoveUp();
        QCOMPARE(Order(),
                 (std::vector<std::string>{"clip0.avi", "clip1.avi", "clip2.avi", "clip3.avi"}));
        QCOMPARE(Selected(), (std::vector<int>{1, 2}));
        Select({0, 2});
        dlg->OnMoveUp();  // row 0 is selected: nothing moves
        QCOMPARE(Order()[0], std::string("clip0.avi"));
        // Keys in the list do the same.
        Select({1});
        // Moves clip1 from row 1 to row 2. It stays selected, so the Delete key that follows
        // removes the same clip.
        QTest::keyClick(dlg->sourceList(), Qt::Key_Down, Qt::ControlModifier);
        QCOMPARE(Order()[2], std::string("clip1.avi"));
        QTest::keyClick(dlg->sourceList(), Qt::Key_Delete);
        QCOMPARE(dlg->rows()->rowCount(), 3);
    }

    void removeAllAsksFirst() {
        Fill(2);
        // The answers are used up in order: the first question is cancelled and the rows stay, the
        // second is confirmed.
        prompter.script = {Prompter::Answer::Cancel, Prompter::Answer::Ok};
        dlg->OnRemoveAll();
        QCOMPARE(dlg->rows()->rowCount(), 2);
        dlg->OnRemoveAll();
        QCOMPARE(dlg->rows()->rowCount(), 0);
        QCOMPARE(prompter.shown.size(), size_t(2));
        QCOMPARE(prompter.shown[0].text, std::string("Remove all source files?   "));
        QCOMPARE(prompter.shown[0].buttons, Prompter::Buttons::OkCancel);
        QCOMPARE(prompter.shown[0].icon, Prompter::Icon::Information);
        dlg->OnRemoveAll();  // empty: no question
        QCOMPARE(prompter.shown.size(), size_t(2));
    }

    void totalsCountOnlyCheckedRowsAndTheirRanges() {
        Fill(3);  // 60, 120 and 180 seconds
        // The third clip now runs from 100 to 180, which is 80 seconds. With the first row
        // unchecked, 120 + 80 = 200 seconds, or 00:03:20.
        dlg->rows()->item(2)->startTime = 100;
        dlg->rows()->ItemChanged(2);
        dlg->rows()->SetChecked(0, false);
        QTest::qWait(20);  // the refresh is posted
        QCOMPARE(dlg->totalsLine()->text(), QString("Total 2 files,Total duration 00:03:20"));
        // The gauge counts whole minutes: 200 seconds are 3.
        QCOMPARE(dlg->gauge()->GetPos(), 3);
        dlg->OnUncheckAll();
        QTest::qWait(20);
        QCOMPARE(dlg->totalsLine()->text(), QString("Total 0 files,Total duration 00:00:00"));
        dlg->OnCheckAll();
        QTest::qWait(20);
        // The shortened range still holds: 60 + 120 + 80 = 260 seconds, or 00:04:20.
        QCOMPARE(dlg->totalsLine()->text(), QString("Total 3 files,Total duration 00:04:20"));
    }

    // Each case gives a row count, a selection and the entries that must be grey; an entry not
    // named must be enabled, so the table checks both directions.
    void contextMenuGreysWhatCannotRun() {
        struct Case {
            int rows;
            std::vector<int> selected;
            std::vector<const char*> grey;
        } cases[] = {
            {0,
             {},
             {"Remove", "Remove All", "Move Up", "Move Down", "Split Video...", "Subtitle...",
              "Properties...", "Check All", "Uncheck All"}},
            {3,
             {},
             {"Remove", "Move Up", "Move Down", "Split Video...", "Subtitle...", "Properties..."}},
            {3, {0}, {"Move Up"}},
            {3, {2}, {"Move Down"}},
            {3, {0, 2}, {"Move Up", "Move Down", "Split Video...", "Subtitle...", "Properties..."}},
            {3, {1}, {}},
        };
        for (const Case& c : cases) {
            // The cases share one window, so the rows of the case before have to go first.
            dlg->rows()->RemoveAllRows();
            Fill(c.rows);
            dlg->sourceList()->clearSelection();
            for (int r : c.selected) {
                dlg->sourceList()->selectionModel()->select(
                    dlg->rows()->index(r, 0),
                    QItemSelectionModel::Select | QItemSelectionModel::Rows);
            }
            // The caller owns the menu, and the smart pointer deletes it at the end of each case.
            std::unique_ptr<QMenu> menu(dlg->BuildContextMenu());
            QStringList entries;
            for (QAction* a : menu->actions()) {
                if (!a->isSeparator()) {
                    entries << a->text();
                }
            }
            // Checks names and order as well, so an entry that is added, renamed or moved fails
            // here even if its state is right.
            QCOMPARE(entries,
                     (QStringList{"Add File(s)...", "Add Folder...", "Remove", "Remove All",
                                  "Move Up", "Move Down", "Split Video...", "Subtitle...",
                                  "Properties...", "Check All", "Uncheck All"}));
            for (QAction* a : menu->actions()) {
                // Separators have no text of their own to look up in the table.
                if (a->isSeparator()) {
                    continue;
                }
                const bool shouldGrey =
                    std::find_if(c.grey.begin(), c.grey.end(),
                                 [&](const char* g) { return a->text() == g; }) != c.grey.end();
                QVERIFY2(a->isEnabled() == !shouldGrey,
                         qPrintable(QString("%1 rows, entry %2").arg(c.rows).arg(a->text())));
            }
        }
    }

    void busyCommandsRefuseWithTheMessage() {
        Fill(2);
        Select({0});
        dlg->SetBusyFlag(true);
        // Pointers to member functions, so that one loop can call the ten commands.
        void (CConverterDlg::*refusing[])() = {
            &CConverterDlg::OnAddFiles,  &CConverterDlg::OnAddFolder,  &CConverterDlg::OnRemove,
            &CConverterDlg::OnRemoveAll, &CConverterDlg::OnMoveUp,     &CConverterDlg::OnMoveDown,
            &CConverterDlg::OnCheckAll,  &CConverterDlg::OnUncheckAll, &CConverterDlg::OnSplit,
            &CConverterDlg::OnSubtitle};
        for (auto command : refusing) {
            (dlg.get()->*command)();
        }
        dlg->AddDroppedFiles({"/videos/x.avi"});
        QVERIFY(!dlg->close());  // Exit refuses too
        // Ten commands, the drop and the refused close give one message each.
        QCOMPARE(prompter.shown.size(), size_t(12));
        for (const auto& s : prompter.shown) {
            QCOMPARE(s.text, std::string("Converting, don't allow this operation!"));
            QCOMPARE(s.title, std::string("Main Window Test"));
        }
        // A message alone is not enough: the commands must have left the list as it was.
        QCOMPARE(dlg->rows()->rowCount(), 2);
        prompter.shown.clear();
        dlg->OnProperties();  // silently nothing
        QVERIFY(prompter.shown.empty());
        dlg->SetBusyFlag(false);
    }

    // Each command is one action wherever it sits: its buttons, its menu entry and its keys
    // follow the selection and the busy flag as they change, not when the menu opens.
    void commandsFollowTheSelectionLiveEverywhere() {
        auto button = [this](const char* name) {
            auto* b = dlg->findChild<QToolButton*>(name);
            // QVERIFY2 returns without a value when it fails, which a lambda returning a pointer
            // cannot do. The inner lambda takes that return; the test goes on to the next line.
            [&] { QVERIFY2(b != nullptr, name); }();
            return b;
        };
        std::unique_ptr<QMenu> menu(dlg->BuildContextMenu());  // built once, before any row
        QVERIFY(!button("Side Remove All")->isEnabled());
        Fill(3);
        QVERIFY(button("Side Remove All")->isEnabled());
        QVERIFY(Entry(menu.get(), "Remove All")->isEnabled());
        // Rows exist but none is selected, so Remove is grey while Remove All is not.
        QVERIFY(!button("Remove")->isEnabled() && !button("Side Remove")->isEnabled());
        Select({0});
        QVERIFY(button("Remove")->isEnabled() && button("Side Remove")->isEnabled());
        QVERIFY(Entry(menu.get(), "Remove")->isEnabled());
        // Row 0 has nothing above it but two rows below.
        QVERIFY(!button("Side Move Up")->isEnabled() && button("Side Move Down")->isEnabled());
        // The list's Delete key is the menu's Remove.
        QAction* remove = Entry(menu.get(), "Remove");
        // The key works in the list because the list holds the very action that the menu shows.
        QVERIFY(dlg->sourceList()->actions().contains(remove));
        QCOMPARE(remove->shortcut(), QKeySequence(Qt::Key_Delete));
        // Two rows rule out Split, which takes one, and as they are the first and the last,
        // neither move is possible.
        Select({0, 2});
        QVERIFY(!button("Side Split")->isEnabled());
        QVERIFY(!Entry(menu.get(), "Split Video...")->isEnabled());
        QVERIFY(!button("Side Move Up")->isEnabled() && !button("Side Move Down")->isEnabled());
        // Busy: what refuses stays clickable to say why; Properties goes grey.
        dlg->SetBusyFlag(true);
        // The selection is still 0 and 2, so it is the busy flag alone that enables these buttons
        // again.
        QVERIFY(button("Side Split")->isEnabled() && button("Side Move Up")->isEnabled());
        QVERIFY(!Entry(menu.get(), "Properties...")->isEnabled());
        QTest::mouseClick(button("Side Move Up"), Qt::LeftButton);
        QCOMPARE(prompter.shown.size(), size_t(1));
        QCOMPARE(prompter.shown[0].text, std::string("Converting, don't allow this operation!"));
        QCOMPARE(Order()[0], std::string("clip0.avi"));
        dlg->SetBusyFlag(false);
        // The rule of the selection is back in force without a new selection being made.
        QVERIFY(!button("Side Split")->isEnabled());
        // Rows 0 and 2 are still selected, so only clip1 remains.
        QTest::mouseClick(button("Side Remove"), Qt::LeftButton);
        QCOMPARE(Order(), std::vector<std::string>{"clip1.avi"});
    }

    // Tab leaves the list for the controls below; arrows still move within it. Every control
    // is announced by its label, not by its current value.
    void theKeyboardAndScreenReadersReachEveryControl() {
        Fill(3);
        dlg->activateWindow();
        // Focus and Tab depend on an active window, so the keys wait for it.
        QVERIFY(QTest::qWaitForWindowActive(dlg.get()));
        dlg->sourceList()->setFocus();
        dlg->sourceList()->selectRow(0);
        QTest::keyClick(dlg->sourceList(), Qt::Key_Down);
        QCOMPARE(Selected(), std::vector<int>{1});
        // Sent to whichever widget has the focus now, as a real key press would be.
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
        QVERIFY(QApplication::focusWidget() != dlg->sourceList());
        // The focus must not land on a child widget of the list either, or Tab would still be
        // caught inside it.
        QVERIFY(!dlg->sourceList()->isAncestorOf(QApplication::focusWidget()));
        for (QWidget* w : dlg->findChildren<QWidget*>()) {
            const bool control = qobject_cast<QAbstractButton*>(w) != nullptr ||
                                 qobject_cast<QComboBox*>(w) != nullptr ||
                                 qobject_cast<QLineEdit*>(w) != nullptr;
            // Leaves out the inner parts that Qt builds itself, such as the editor in a combo box
            // or spin box and the buttons of views and headers; the control around them carries
            // the name.
            if (control && w->parentWidget() != nullptr &&
                !w->parentWidget()->inherits("QComboBox") &&
                !w->parentWidget()->inherits("QAbstractItemView") &&
                !w->parentWidget()->inherits("QHeaderView") &&
                w->objectName() != "qt_spinbox_lineedit") {
                // Visible text serves as the label where no accessible name is set.
                QVERIFY2(!w->accessibleName().isEmpty() ||
                             !QString(w->property("text").toString()).isEmpty(),
                         qPrintable(w->objectName()));
            }
        }
        QCOMPARE(dlg->findChild<QComboBox*>("VideoQuality")->accessibleName(),
                 QString("Video Quality"));
        QCOMPARE(dlg->findChild<QToolButton*>("Side Move Up")->accessibleName(),
                 QString("Move the selected file up."));
        QCOMPARE(dlg->outputFolderBox()->accessibleName(), QString("Output Folder"));
        QVERIFY(!dlg->sourceList()->accessibleName().isEmpty());
    }

    // A small dialog is made wide enough for its title bar to show the whole title.
    void dialogTitlesAreNotCut() {
        QDialog small(dlg.get());
        small.setWindowTitle("A title far longer than the dialog's single button");
        auto* ok = new QPushButton("OK", &small);
        ok->adjustSize();
        small.adjustSize();
        small.show();
        // The title is measured in the dialog's font, with 100 pixels added for the rest of the
        // title bar. The button alone would need far less width.
        QVERIFY(small.width() >= small.fontMetrics().horizontalAdvance(small.windowTitle()) + 100);
    }

    void enterAndEscapeDoNotCloseTheWindow() {
        QTest::keyClick(dlg.get(), Qt::Key_Escape);
        QTest::keyClick(dlg.get(), Qt::Key_Return);
        QTest::keyClick(dlg->sourceList(), Qt::Key_Escape);
        QVERIFY(dlg->isVisible());
        // Only the two keys must be without effect; an ordinary close still works when nothing is
        // converting.
        QVERIFY(dlg->close());
        QVERIFY(!dlg->isVisible());
    }

    void splitNeedsExactlyOneRow() {
        Fill(2);
        dlg->sourceList()->clearSelection();
        dlg->OnSplit();
        Select({0, 1});
        dlg->OnSplit();
        QCOMPARE(prompter.shown.size(), size_t(2));
        QCOMPARE(prompter.shown[0].text,
                 std::string("Please select a source video file to split. "));
        QCOMPARE(prompter.shown[1].text,
                 std::string("Please only select one source video file to split.  "));
    }

    void extensionTestOfFoldersAndDrops() {
        // Labels and patterns alternate between the bars, and the test ignores case, so *.avi
        // accepts b.AVI.
        const QString filter = "Video Files|*.avi;*.mpg;*.MP4|All Files|*.*||";
        QVERIFY(CConverterDlg::PassesExtensionTest("/a/b.avi", filter));
        QVERIFY(CConverterDlg::PassesExtensionTest("/a/b.AVI", filter));  // as cameras write it
        QVERIFY(CConverterDlg::PassesExtensionTest("/a/b.MP4", filter));
        // A name that ends in a dot passes with an empty extension.
        QVERIFY(CConverterDlg::PassesExtensionTest("/a/b.", filter));
        // A name without a dot fails even though the filter contains *.*, and a dot in a parent
        // folder does not count as an extension.
        QVERIFY(!CConverterDlg::PassesExtensionTest("/a/folder", filter));
        QVERIFY(!CConverterDlg::PassesExtensionTest("/a.d/folder", filter));
    }

    void rendersTheWindowWithTheGauge() {
        // 60 + 120 + 180 seconds are the 6 minutes the gauge has to show.
        Fill(3);
        dlg->ConfigureDiscGauge("disc-dvdimg", 0);
        dlg->ShowGaugeGroup(true);
        QTest::qWait(20);
        const QImage shot = dlg->grab().toImage();
        // Leaves a picture of the window in the build folder to look at.
        QVERIFY(shot.save(QString(CMAKE_BINARY_DIR) + "/main-window.png"));
        // 6 minutes on the 225-minute scale: blue from the left edge only.
        const QImage gauge = dlg->gauge()->grab().toImage();
        // Samples a quarter of the way down. Six of 225 minutes fill under 3 percent of the width,
        // so column 1 is blue while the middle, at about 112 minutes, still has the background
        // colour.
        const int y = static_cast<int>(gauge.height() * 0.25);
        QCOMPARE(gauge.pixelColor(1, y), QColor(35, 126, 216));
        QCOMPARE(gauge.pixelColor(gauge.width() / 2, y), QColor(240, 240, 240));
        // The red line marks minute 210: on a gauge 450 pixels wide that is column 420. Four
        // columns around it are searched, so rounding by a pixel does not matter.
        const int red = static_cast<int>(210.0 * gauge.width() / 225);
        bool redLine = false;
        for (int x = red - 1; x <= red + 2; ++x) {
            redLine = redLine || gauge.pixelColor(x, gauge.height() - 2) == QColor(218, 17, 5);
        }
        QVERIFY(redLine);
    }
};

// Starts a QApplication, which the widgets need, before the tests run.
QTEST_MAIN(MainWindowTest)
#include "MainWindowTest.moc"
