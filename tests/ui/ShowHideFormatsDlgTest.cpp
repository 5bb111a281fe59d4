/*
 * Checks the tree dialog that chooses which output formats are shown, first alone and then through
 * the format panel that opens it. Profiles come from small tables of short names, and the part
 * before the dash decides the group a leaf lands in. Tests flip the check boxes by mouse or space
 * bar, which follow different rules for groups, and read them back as a short string. OK writes
 * the checks into the choices unless no leaf is checked, and Cancel leaves the choices as they
 * were.
 */
#include <QApplication>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QPushButton>
#include <QStyle>
#include <QTimer>
#include <QTreeWidget>
#include <QtTest>
#include <memory>

#include "app/AppGlobals.h"
#include "support/FakePrompter.h"
#include "ui/COutputFormatPanel.h"
#include "ui/CShowHideFormatsDlg.h"
#include "ui/DialogUnits.h"

namespace {

// Compared as a whole, line breaks and blanks included.
const char* const kMessage = "\n   You must select one output format at least.\n\n";

// The name and the short name are the same text, so a leaf's label can be compared directly with
// what the test passed in.
ProfileTable Table(const std::vector<std::string>& shortnames) {
    ProfileTable t;
    for (const std::string& s : shortnames) {
        ProfileRecord r;
        r.name = s;
        r.profile_shortname = s;
        r.video_quality[0] = "Normal";
        t.records.push_back(r);
        // Kept in step with the records: the same index means the same profile in both lists.
        t.names.push_back(s);
    }
    return t;
}

// The centre of an item's check box, as the style lays it out.
QPoint BoxCentre(QTreeWidget* tree, QTreeWidgetItem* item) {
    // Scrolled into view first, because an item outside the viewport has no usable rectangle to
    // click in.
    tree->scrollToItem(item);
    QStyleOptionViewItem option;
    // The style places the box according to the font, the features and the text. The option
    // therefore has to describe the item as the view draws it, or the centre found would miss the
    // box.
    option.initFrom(tree->viewport());
    option.rect = tree->visualItemRect(item);
    option.features = QStyleOptionViewItem::HasCheckIndicator | QStyleOptionViewItem::HasDisplay;
    option.text = item->text(0);
    option.checkState = item->checkState(0);
    option.widget = tree;
    return tree->style()
        ->subElementRect(QStyle::SE_ItemViewItemCheckIndicator, &option, tree)
        .center();
}

// The item must be visible, so a leaf needs its group expanded. Group 0 starts that way; for
// others the caller expands it first.
void ClickBox(QTreeWidget* tree, QTreeWidgetItem* item) {
    QTest::mouseClick(tree->viewport(), Qt::LeftButton, {}, BoxCentre(tree, item));
}

// The space bar flips the current item, wherever the mouse was last, so the item is made current
// first.
void SpaceOn(QTreeWidget* tree, QTreeWidgetItem* item) {
    tree->setCurrentItem(item);
    QTest::keyClick(tree, Qt::Key_Space);
}

void Press(QDialog* dlg, QDialogButtonBox::StandardButton which) {
    QTest::mouseClick(dlg->findChild<QDialogButtonBox*>()->button(which), Qt::LeftButton);
}

// Puts a group into a short string: "G:X-" is a checked group whose first leaf is checked and
// whose second is not. A small g is a group not fully checked, so a partial check would read as g
// as well.
QString States(QTreeWidgetItem* group) {
    QString s = group->checkState(0) == Qt::Checked ? "G" : "g";
    s += ':';
    for (int i = 0; i < group->childCount(); ++i) {
        s += group->child(i)->checkState(0) == Qt::Checked ? 'X' : '-';
    }
    return s;
}

}  // namespace

class ShowHideFormatsDlgTest : public QObject {
    Q_OBJECT

    FakePrompter prompter;
    // Declared before the dialog, which works on the table, the choices and the prompter, so they
    // are destroyed after it.
    ProfileTable table;
    ProfileChoices choices;
    std::unique_ptr<CShowHideFormatsDlg> dlg;

    QTreeWidget* Open(const std::vector<std::string>& shortnames, int outputFormat = 0) {
        table = Table(shortnames);
        // A default choice counts as shown, so the tree starts fully checked. Changing a choice
        // after Open() no longer alters the checks in the tree.
        choices.assign(shortnames.size(), ProfileChoice{});
        prompter.shown.clear();
        dlg = std::make_unique<CShowHideFormatsDlg>(nullptr, table, choices, outputFormat, prompter,
                                                    "Tree Test");
        dlg->show();
        return dlg->tree();
    }
    QTreeWidgetItem* Group(int g) { return dlg->tree()->topLevelItem(g); }

private slots:
    // Drops the dialog after each test, also a failed one, before the next test replaces the table
    // and the choices.
    void cleanup() { dlg.reset(); }

    void everyGroupAndLeafStartsCheckedWhenAllAreShown() {
        QTreeWidget* tree = Open({"generic-avi", "generic-mp4", "disc-vcd", "apple-ipod"});
        QCOMPARE(dlg->windowTitle(), QString("Show/Hide Output Formats"));
        QCOMPARE(tree->topLevelItemCount(), 13);
        for (int g = 0; g < 13; ++g) {
            QCOMPARE(Group(g)->text(0), QString::fromUtf8(kFormatGroups[size_t(g)].label));
            QVERIFY(States(Group(g)).startsWith("G:"));
            // Groups without profiles pass as well: they read "G:", checked and with no leaf to be
            // unchecked.
            QVERIFY(!States(Group(g)).contains('-'));
            QCOMPARE(Group(g)->isExpanded(), g == 0);
        }
        QCOMPARE(States(Group(0)), QString("G:XX"));
        QCOMPARE(Group(0)->child(1)->text(0), QString("generic-mp4"));
        // Each leaf carries the index of its profile in the table, not its place in the group:
        // apple-ipod is the first leaf of its group but has index 3.
        QCOMPARE(Group(0)->child(1)->data(0, Qt::UserRole).toInt(), 1);
        QCOMPARE(Group(2)->child(0)->data(0, Qt::UserRole).toInt(), 3);
        QCOMPARE(dlg->focusWidget(), tree);
    }

    void aHiddenProfileStartsUncheckedWithItsGroup() {
        // Built by hand and not with Open(), because the hidden profile has to be set before the
        // dialog reads the choices.
        table = Table({"generic-avi", "generic-mp4", "sony-psp"});
        choices.assign(3, ProfileChoice{});
        choices[1].showprofile = 0;
        dlg = std::make_unique<CShowHideFormatsDlg>(nullptr, table, choices, 0, prompter, "T");
        // One unchecked leaf is enough to uncheck its group, while the Sony group is not affected.
        QCOMPARE(States(Group(0)), QString("g:X-"));
        QCOMPARE(States(Group(3)), QString("G:X"));
    }

    void mouseClicksOnGroupsAndLeaves() {
        QTreeWidget* tree = Open({"generic-a", "generic-b", "generic-c"});
        struct Step {
            int item;  // -1 the group, else a leaf
            const char* after;
        };
        // Each step goes on from the one before, starting at G:XXX. A click on the group sets all
        // its leaves alike. A click on a leaf works the group out again: it stays g at one and two
        // checked leaves, turns G at the third, and drops to g when leaf 1 is cleared.
        const Step steps[] = {
            {-1, "g:---"}, {0, "g:X--"},  {1, "g:XX-"},  {2, "G:XXX"},
            {1, "g:X-X"},  {-1, "G:XXX"}, {-1, "g:---"},
        };
        for (const Step& s : steps) {
            ClickBox(tree, s.item < 0 ? Group(0) : Group(0)->child(s.item));
            QCOMPARE(States(Group(0)), QString(s.after));
        }
        // A click beside the box, on the text, flips nothing.
        const QRect row = tree->visualItemRect(Group(0)->child(0));
        QTest::mouseClick(tree->viewport(), Qt::LeftButton, {}, row.center() + QPoint(30, 0));
        QCOMPARE(States(Group(0)), QString("g:---"));
    }

    void keyboardFlipsChangeOnlyTheirOwnItem() {
        QTreeWidget* tree = Open({"generic-a", "generic-b"});
        // With the keyboard the group flips alone: its leaves stay checked under an unchecked
        // group, which a mouse click would not leave behind.
        SpaceOn(tree, Group(0));
        QCOMPARE(States(Group(0)), QString("g:XX"));
        SpaceOn(tree, Group(0)->child(0));
        QCOMPARE(States(Group(0)), QString("g:-X"));
        SpaceOn(tree, Group(0)->child(0));
        QCOMPARE(States(Group(0)), QString("g:XX"));
        SpaceOn(tree, Group(0));
        QCOMPARE(States(Group(0)), QString("G:XX"));
        // The mouse afterwards still follows its own rules from the state shown.
        SpaceOn(tree, Group(0)->child(1));
        QCOMPARE(States(Group(0)), QString("G:X-"));
        // The keyboard left a checked group above an unchecked leaf. This click clears leaf 0 and,
        // as mouse clicks do, works the group out from its leaves again, giving g.
        ClickBox(tree, Group(0)->child(0));
        QCOMPARE(States(Group(0)), QString("g:--"));
    }

    void sonyEricssonIsNotSony() {
        // Both names begin with "sony", so a plain comparison of the beginning would put the phone
        // into the Sony group too.
        Open({"sony-psp", "sonyericsson-k750"});
        QCOMPARE(Group(3)->text(0), QString("Sony"));
        QCOMPARE(Group(3)->childCount(), 1);
        QCOMPARE(Group(3)->child(0)->text(0), QString("sony-psp"));
        QCOMPARE(Group(10)->text(0), QString("Sony Ericsson"));
        QCOMPARE(Group(10)->childCount(), 1);
        QCOMPARE(Group(10)->child(0)->text(0), QString("sonyericsson-k750"));
    }

    void anEmptySelectionIsRefusedAndCancelKeepsEverything() {
        QTreeWidget* tree = Open({"generic-a", "apple-a", "phone-x"});
        // The name phone-x fits none of the groups, so the profile has no leaf. It can't count as
        // a selection, and its choice has to stay as set here.
        choices[2].showprofile = 0;
        ClickBox(tree, Group(0));
        // Only the first group starts expanded, and a leaf in a closed group can't be clicked.
        Group(2)->setExpanded(true);
        ClickBox(tree, Group(2)->child(0));
        Press(dlg.get(), QDialogButtonBox::Ok);
        QCOMPARE(prompter.shown.size(), size_t(1));
        QCOMPARE(prompter.shown[0].text, std::string(kMessage));
        QCOMPARE(prompter.shown[0].title, std::string("Tree Test"));
        // The refusal leaves the dialog open for another try, with nothing written to the choices
        // yet.
        QVERIFY(dlg->isVisible());
        QCOMPARE(choices[0].showprofile, 1);
        QCOMPARE(choices[1].showprofile, 1);
        Press(dlg.get(), QDialogButtonBox::Cancel);
        QVERIFY(!dlg->isVisible());
        QCOMPARE(dlg->result(), int(QDialog::Rejected));
        QCOMPARE(choices[0].showprofile, 1);
        QCOMPARE(choices[1].showprofile, 1);
        QCOMPARE(choices[2].showprofile, 0);
    }

    void anEmptyTableShowsThirteenCheckedGroupsAndOkRefuses() {
        QTreeWidget* tree = Open({});
        QCOMPARE(tree->topLevelItemCount(), 13);
        for (int g = 0; g < 13; ++g) {
            // The groups are checked but hold no leaves, and only leaves count as a selection, so
            // OK is refused below.
            QCOMPARE(States(Group(g)), QString("G:"));
        }
        Press(dlg.get(), QDialogButtonBox::Ok);
        QCOMPARE(prompter.shown.size(), size_t(1));
        QVERIFY(dlg->isVisible());
    }

    void okWritesTheChecksAndReportsTheFirstCheckedLeaf() {
        // Table order: apple first; tree order: Generic first.
        QTreeWidget* tree = Open({"apple-a", "generic-a", "generic-b", "phone-x"}, 1);
        // No group takes phone-x, so OK must pass it over and leave this 0 alone.
        choices[3].showprofile = 0;
        ClickBox(tree, Group(0)->child(0));
        Press(dlg.get(), QDialogButtonBox::Ok);
        QCOMPARE(dlg->result(), int(QDialog::Accepted));
        QVERIFY(prompter.shown.empty());
        QCOMPARE(choices[0].showprofile, 1);
        QCOMPARE(choices[1].showprofile, 0);
        QCOMPARE(choices[2].showprofile, 1);
        QCOMPARE(choices[3].showprofile, 0);
        QVERIFY(!dlg->selectedStillVisible());
        // The search goes in tree order, where Generic stands before Apple: generic-b at index 2
        // wins over apple-a at index 0, although both are checked.
        QCOMPARE(dlg->firstCheckedProfile(), 2);
    }

    // Through the panel's toggle entry, with the hook the main window installs.
    void hidingTheSelectedProfileMovesTheSelectionToTheFirstCheckedLeaf() {
        AppGlobals globals;
        globals.appTitle = "Panel Tree";
        globals.profiles = Table(
            {"apple-a", "generic-a", "generic-b", "generic-c", "sony-a", "nokia-a", "palm-a"});
        globals.choices.assign(7, ProfileChoice{});
        globals.settings.OutputFormat = 1;
        // Declared after the globals, so the window and the panel it owns are destroyed while the
        // globals still exist.
        QWidget window;
        COutputFormatPanel::Hooks hooks;
        hooks.commit = [] {};
        // The panel opens the dialog through this hook, which runs it modally on the same globals
        // that the panel shows.
        hooks.showHideFormats = [&] { RunShowHideFormats(&window, globals, prompter); };
        const DialogUnits du(window.font());
        auto* panel = new COutputFormatPanel(&window, du, globals, prompter, hooks);
        panel->FillFormatCombo();
        window.show();
        QCOMPARE(panel->formatCombo()->currentText(), QString("generic-a"));

        struct Case {
            // Picks a leaf of the Generic group to clear, counted from 0.
            int uncheckLeafOfGeneric;  // -1: only the apple one
            // The index in the profile table that must be selected once the dialog has closed.
            int selected;
        };
        // Hiding the selection moves it; hiding another profile keeps it.
        for (const Case& c : {Case{0, 2}, Case{-1, 2}}) {
            // Queued before the combo is changed, because that change opens the modal dialog and
            // returns only when it has closed.
            QTimer::singleShot(0, [&] {
                auto* d = qobject_cast<CShowHideFormatsDlg*>(QApplication::activeModalWidget());
                QVERIFY(d != nullptr);
                if (c.uncheckLeafOfGeneric >= 0) {
                    ClickBox(d->tree(), d->tree()->topLevelItem(0)->child(c.uncheckLeafOfGeneric));
                } else {
                    d->tree()->topLevelItem(2)->setExpanded(true);
                    ClickBox(d->tree(), d->tree()->topLevelItem(2)->child(0));
                }
                Press(d, QDialogButtonBox::Ok);
            });
            // The last entry is no format but the one that opens the dialog, so it must not remain
            // as the current text afterwards.
            panel->formatCombo()->setCurrentIndex(panel->formatCombo()->count() - 1);
            QCOMPARE(globals.settings.OutputFormat, c.selected);
            QCOMPARE(panel->formatCombo()->currentText(), QString("generic-b"));
        }
        QCOMPARE(panel->formatCombo()->itemText(panel->formatCombo()->count() - 1),
                 QString("More Output Formats..."));
        QCOMPARE(globals.choices[0].showprofile, 0);
        QCOMPARE(globals.choices[1].showprofile, 0);

        // Cancel brings the shown profile back.
        QTimer::singleShot(0, [&] {
            auto* d = qobject_cast<CShowHideFormatsDlg*>(QApplication::activeModalWidget());
            QVERIFY(d != nullptr);
            // Clears the whole Generic group, the selected generic-b included, so the checks below
            // would fail if Cancel wrote anything.
            ClickBox(d->tree(), d->tree()->topLevelItem(0));
            Press(d, QDialogButtonBox::Cancel);
        });
        panel->formatCombo()->setCurrentIndex(panel->formatCombo()->count() - 1);
        QCOMPARE(globals.settings.OutputFormat, 2);
        QCOMPARE(globals.choices[2].showprofile, 1);
    }
};

QTEST_MAIN(ShowHideFormatsDlgTest)
#include "ShowHideFormatsDlgTest.moc"
