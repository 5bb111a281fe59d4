/*
 * Shows the format groups as a tree of check boxes, with a FormatTree as the single source of
 * their state. CheckDelegate catches a flip and reports whether the mouse made it, OnCheck passes
 * it to the FormatTree by position, and ShowState copies the result back to every box. Nothing
 * reaches the profile choices until accept() calls Apply. RunShowHideFormats then replaces the
 * selected output format if it has been hidden.
 */
#include "CShowHideFormatsDlg.h"

#include "LocalText.h"

#include <QApplication>
#include <QDialogButtonBox>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPushButton>
#include <QStyledItemDelegate>
#include <QTreeWidget>
#include <QVBoxLayout>

#include "app/AppGlobals.h"
#include "app/Prompter.h"

namespace {

// Item data slot holding a leaf's profile number; group items carry no such value.
constexpr int kProfileRole = Qt::UserRole;

// Takes over the flips of the check boxes so that the dialog can tell a mouse click (which pulls
// the group along) from the keyboard (which does not).
class CheckDelegate : public QStyledItemDelegate {
public:
    CheckDelegate(QObject* parent, std::function<void(const QModelIndex&, bool mouse)> flip)
        : QStyledItemDelegate(parent), flip_(std::move(flip)) {}

    // The base implementation is never called, so Qt does not toggle a box itself; check states
    // change only when the flip callback leads to ShowState.
    bool editorEvent(QEvent* event, QAbstractItemModel* model, const QStyleOptionViewItem& option,
                     const QModelIndex& index) override {
        const Qt::ItemFlags flags = model->flags(index);
        if (!(flags & Qt::ItemIsUserCheckable) || !(flags & Qt::ItemIsEnabled) ||
            !index.data(Qt::CheckStateRole).isValid()) {
            return false;
        }
        switch (event->type()) {
            case QEvent::MouseButtonPress:
            case QEvent::MouseButtonDblClick:
            case QEvent::MouseButtonRelease: {
                // Asks the style where it draws the check indicator for this row, so that a click
                // on the text only selects the row.
                QStyleOptionViewItem viewOption(option);
                initStyleOption(&viewOption, index);
                const QWidget* widget = option.widget;
                const QStyle* style = widget != nullptr ? widget->style() : QApplication::style();
                const QRect box = style->subElementRect(QStyle::SE_ItemViewItemCheckIndicator,
                                                        &viewOption, widget);
                const auto* me = static_cast<QMouseEvent*>(event);
                if (me->button() != Qt::LeftButton || !box.contains(me->position().toPoint())) {
                    return false;
                }
                // Press and double click inside the box are consumed without effect and the flip
                // waits for the release. A double click has two releases, so it flips twice.
                if (event->type() == QEvent::MouseButtonRelease) {
                    flip_(index, true);
                }
                return true;
            }
            case QEvent::KeyPress: {
                const int key = static_cast<QKeyEvent*>(event)->key();
                if (key != Qt::Key_Space && key != Qt::Key_Select) {
                    return false;
                }
                flip_(index, false);
                return true;
            }
            default:
                return false;
        }
    }

private:
    std::function<void(const QModelIndex&, bool)> flip_;
};

Qt::CheckState State(bool checked) {
    return checked ? Qt::Checked : Qt::Unchecked;
}

}  // namespace

CShowHideFormatsDlg::CShowHideFormatsDlg(QWidget* parent, const ProfileTable& profiles,
                                         ProfileChoices& choices, int outputFormat,
                                         Prompter& prompter, std::string title)
    : QDialog(parent),
      choices_(choices),
      outputFormat_(outputFormat),
      prompter_(prompter),
      title_(std::move(title)),
      state_(profiles, choices) {
    setWindowTitle("Show/Hide Output Formats");
    auto* layout = new QVBoxLayout(this);
    tree_ = new QTreeWidget(this);
    tree_->setHeaderHidden(true);
    tree_->setRootIsDecorated(true);
    // The delegate is a child of the tree and goes away with it, and the lambda reads tree_ only
    // when a box is flipped.
    tree_->setItemDelegate(new CheckDelegate(tree_, [this](const QModelIndex& index, bool mouse) {
        OnCheck(tree_->itemFromIndex(index), mouse);
    }));
    const Qt::ItemFlags flags = Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemIsUserCheckable;
    // Items are added in FormatTree order, so a row number equals the group or leaf index there.
    // OnCheck and ShowState rely on this, so the tree must not be sorted or filtered.
    for (const FormatTree::Group& g : state_.groups()) {
        auto* group = new QTreeWidgetItem(tree_, QStringList{QString::fromUtf8(g.label)});
        group->setFlags(flags);
        for (const FormatTree::Leaf& l : g.leaves) {
            auto* leaf =
                new QTreeWidgetItem(group, QStringList{Local(profiles.at(l.profile)->name)});
            leaf->setFlags(flags | Qt::ItemNeverHasChildren);
            leaf->setData(0, kProfileRole, l.profile);
        }
    }
    // This first call also makes the boxes appear: an item without a check state has none, and the
    // delegate ignores it.
    ShowState();
    tree_->topLevelItem(0)->setExpanded(true);
    layout->addWidget(tree_);

    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    buttons->button(QDialogButtonBox::Ok)->setDefault(true);
    // With auto-default off, moving the focus to Cancel does not make it the default button, so
    // Enter keeps meaning OK.
    buttons->button(QDialogButtonBox::Ok)->setAutoDefault(false);
    buttons->button(QDialogButtonBox::Cancel)->setAutoDefault(false);
    connect(buttons, &QDialogButtonBox::accepted, this, &CShowHideFormatsDlg::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    layout->addWidget(buttons);
    tree_->setFocus();
}

CShowHideFormatsDlg::~CShowHideFormatsDlg() = default;

void CShowHideFormatsDlg::OnCheck(QTreeWidgetItem* item, bool mouse) {
    if (item == nullptr) {
        return;
    }
    // An item with a parent is a leaf, otherwise it is a group. The third profile of the second
    // group is passed on as (1, 2).
    if (QTreeWidgetItem* group = item->parent()) {
        const int g = tree_->indexOfTopLevelItem(group);
        const int l = group->indexOfChild(item);
        mouse ? state_.ClickLeaf(g, l) : state_.FlipLeaf(g, l);
    } else {
        const int g = tree_->indexOfTopLevelItem(item);
        mouse ? state_.ClickGroup(g) : state_.FlipGroup(g);
    }
    // All boxes are refreshed, not just this one, because a mouse click can change the rest of the
    // group.
    ShowState();
}

// Writes the state to the tree and never reads it back, so the boxes cannot drift from the
// FormatTree.
void CShowHideFormatsDlg::ShowState() {
    const auto& groups = state_.groups();
    for (int g = 0; g < tree_->topLevelItemCount(); ++g) {
        QTreeWidgetItem* group = tree_->topLevelItem(g);
        const FormatTree::Group& state = groups[static_cast<std::size_t>(g)];
        group->setCheckState(0, State(state.checked));
        for (int l = 0; l < group->childCount(); ++l) {
            group->child(l)->setCheckState(
                0, State(state.leaves[static_cast<std::size_t>(l)].checked));
        }
    }
}

void CShowHideFormatsDlg::accept() {
    // Returning without the base call keeps the dialog open. With no box checked there would be no
    // profile for RunShowHideFormats to fall back on.
    if (state_.CheckedLeafCount() == 0) {
        prompter_.Show("\n   You must select one output format at least.\n\n", title_,
                       Prompter::Buttons::Ok, Prompter::Icon::None);
        return;
    }
    // Must be set before the dialog closes, since the caller reads it afterwards; until then it
    // holds false and -1.
    outcome_ = state_.Apply(choices_, outputFormat_);
    QDialog::accept();
}

bool RunShowHideFormats(QWidget* parent, AppGlobals& globals, Prompter& prompter) {
    CShowHideFormatsDlg dlg(parent, globals.profiles, globals.choices,
                            globals.settings.OutputFormat, prompter, globals.appTitle);
    if (dlg.exec() != QDialog::Accepted) {
        return false;
    }
    // If OutputFormat is 7 and that profile was unchecked while 3 is the first one checked, the
    // setting becomes 3. A selection that is still visible is kept.
    if (!dlg.selectedStillVisible()) {
        globals.settings.OutputFormat = dlg.firstCheckedProfile();
    }
    return true;
}
