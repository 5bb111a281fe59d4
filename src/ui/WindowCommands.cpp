/*
 * Turns command descriptions into QActions and keeps the busy rules in one place. Key, menu and
 * button clicks reach Trigger through the action's triggered signal, while Run reaches it by text.
 * Refresh just sets enabled states from the values it is given, so it has to be called again when
 * the selection or the busy flag changes.
 */
#include "WindowCommands.h"

#include <QAbstractButton>
#include <QWidget>

WindowCommands::WindowCommands(QObject* parent, std::function<bool()> busy,
                               std::function<void()> refuse)
    : QObject(parent), busy_(std::move(busy)), refuse_(std::move(refuse)) {}

QAction* WindowCommands::Add(Command command) {
    auto* action = new QAction(command.icon, command.text, this);
    action->setObjectName(command.text);
    if (!command.keys.isEmpty()) {
        action->setShortcut(command.keys);
        // Only where it is placed: Delete in another box must not remove rows.
        action->setShortcutContext(Qt::WidgetShortcut);
    }
    const std::size_t index = entries_.size();
    // command is moved from here, so its text, icon and keys had to be read above.
    entries_.push_back({action, std::move(command)});
    // The slot keeps the index and not a reference, because a later Add can make the vector
    // reallocate. Entries are never removed or reordered, so the index stays right.
    connect(action, &QAction::triggered, this, [this, index] { Trigger(entries_[index]); });
    return action;
}

QAction* WindowCommands::Find(const QString& text) const {
    for (const Entry& e : entries_) {
        if (e.command.text == text) {
            return e.action;
        }
    }
    return nullptr;
}

void WindowCommands::Run(const QString& text) {
    for (const Entry& e : entries_) {
        if (e.command.text == text) {
            Trigger(e);
            return;
        }
    }
}

void WindowCommands::Trigger(const Entry& entry) {
    if (busy_()) {
        if (entry.command.whenBusy == WhenBusy::Refuses) {
            refuse_();
            return;
        }
        if (entry.command.whenBusy == WhenBusy::Ignores) {
            return;
        }
    }
    entry.command.run();
}

void WindowCommands::Refresh(const ListState& list, bool busy) {
    for (const Entry& e : entries_) {
        bool enabled = !e.command.usable || e.command.usable(list);
        if (busy) {
            // A refusing command stays clickable so that it can say why it does nothing.
            enabled = e.command.whenBusy == WhenBusy::Refuses ||
                      (e.command.whenBusy == WhenBusy::Runs && enabled);
        }
        e.action->setEnabled(enabled);
    }
}

void WindowCommands::Place(QAbstractButton* button, QAction* action) {
    connect(button, &QAbstractButton::clicked, action, &QAction::trigger);
    auto follow = [button, action] { button->setEnabled(action->isEnabled()); };
    connect(action, &QAction::changed, button, follow);
    // changed reports later changes only; without this call the button would keep its own state
    // until the first one.
    follow();
}

QAction* WindowCommands::ForKeys(const QWidget* widget, const QKeySequence& keys) {
    for (QAction* a : widget->actions()) {
        // An action without keys must not match an empty sequence.
        if (!a->shortcut().isEmpty() && a->shortcut() == keys) {
            return a;
        }
    }
    return nullptr;
}
