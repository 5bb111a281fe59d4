#pragma once

#include <QDialog>
#include <string>

#include "profiles/FormatGroups.h"

struct AppGlobals;
class Prompter;
class QTreeWidget;
class QTreeWidgetItem;

// "Show/Hide Output Formats": the device groups with their profiles, each with a check box; a
// checked profile is listed in the Output Format combo box. OK writes showprofile in memory only.
class CShowHideFormatsDlg : public QDialog {
    Q_OBJECT
public:
    CShowHideFormatsDlg(QWidget* parent, const ProfileTable& profiles, ProfileChoices& choices,
                        int outputFormat, Prompter& prompter, std::string title);
    ~CShowHideFormatsDlg() override;

    QTreeWidget* tree() const { return tree_; }
    // After OK: whether the profile named by OutputFormat is still shown, and the profile of the
    // first checked leaf in tree order.
    bool selectedStillVisible() const { return outcome_.selectedVisible; }
    int firstCheckedProfile() const { return outcome_.firstChecked; }

public slots:
    void accept() override;

private:
    // A box flipped by the mouse (the rest of its group follows) or by the keyboard (only itself).
    void OnCheck(QTreeWidgetItem* item, bool mouse);
    void ShowState();

    ProfileChoices& choices_;
    int outputFormat_;
    Prompter& prompter_;
    std::string title_;
    FormatTree state_;
    FormatTree::Outcome outcome_{false, -1};
    QTreeWidget* tree_;
};

// The toggle entry's dialog: after OK, a selected profile that is now hidden gives way to the
// first checked one. True after OK.
bool RunShowHideFormats(QWidget* parent, AppGlobals& globals, Prompter& prompter);
