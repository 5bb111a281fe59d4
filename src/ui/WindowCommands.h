#pragma once

#include <QAction>
#include <QIcon>
#include <QKeySequence>
#include <QObject>
#include <QString>
#include <functional>
#include <vector>

class QAbstractButton;
class QWidget;

// The window's commands, one action each wherever the command is placed (toolbar, side buttons,
// context menu, keys). A running batch makes a command refuse with the busy message, ignore the
// request or run; when it can be used follows the source list's selection.
class WindowCommands : public QObject {
public:
    enum class WhenBusy { Refuses, Ignores, Runs };
    // What the enabled rules look at.
    struct ListState {
        int rows = 0;
        int selected = 0;
        bool firstRowSelected = false;
        bool lastRowSelected = false;
    };
    struct Command {
        QString text{};  // the menu's text; also the action's name
        WhenBusy whenBusy = WhenBusy::Refuses;
        std::function<void()> run{};
        std::function<bool(const ListState&)> usable{};  // none: always
        QKeySequence keys{};
        QIcon icon{};
    };

    WindowCommands(QObject* parent, std::function<bool()> busy, std::function<void()> refuse);

    QAction* Add(Command command);
    // The action named by its text; null when there is none (a command this edition lacks).
    QAction* Find(const QString& text) const;
    // Runs the command as its action does, whatever its enabled state: the command itself
    // tells the user what it needs.
    void Run(const QString& text);
    // Enabled states for the list and the busy flag as they are now.
    void Refresh(const ListState& list, bool busy);
    // A button that triggers the action and is enabled with it; it keeps its own caption, tip
    // and icon.
    static void Place(QAbstractButton* button, QAction* action);
    // The command whose keys these are among the widget's actions; null when none.
    static QAction* ForKeys(const QWidget* widget, const QKeySequence& keys);

private:
    struct Entry {
        QAction* action;
        Command command;
    };
    void Trigger(const Entry& entry);

    std::function<bool()> busy_;
    std::function<void()> refuse_;
    std::vector<Entry> entries_;
};
