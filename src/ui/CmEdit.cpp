/*
 * Puts a masked text model behind a line edit. The model owns the text, the selection and the
 * caret, and the widget mostly displays them. An input handler first copies the widget's selection
 * into the model, then lets the model apply the key or characters, then calls Show() to bring the
 * widget back in step. Input is kept from the base class's own editing, which knows nothing of the
 * mask. Losing the focus for good is announced by a signal, so that the owner can check the value.
 */
#include "CmEdit.h"

#include <QApplication>
#include <QClipboard>
#include <QContextMenuEvent>
#include <QInputMethodEvent>
#include <QKeyEvent>
#include <QMenu>
#include <QMouseEvent>
#include <algorithm>

CmEdit::CmEdit(QWidget* parent) : QLineEdit(parent) {
    // A drop would insert its text past the mask.
    setAcceptDrops(false);
    setDragEnabled(false);
}

bool CmEdit::Init(const std::string& mask, const std::string& data) {
    const bool ok = model_.Init(mask, data);
    // Done whether or not the mask was accepted, because on failure the model's text is a message
    // for the user.
    Show();
    setEnabled(model_.enabled());
    if (ok) {
        setFocus(Qt::OtherFocusReason);
        // Gaining the focus selected everything; the caret goes where the model put it.
        model_.Select(0, 0);
        Show();
    }
    return ok;
}

bool CmEdit::SetValidChars(const std::string& mask) {
    const bool ok = model_.SetValidChars(mask);
    Show();
    return ok;
}

void CmEdit::SetData(const std::string& data) {
    model_.SetData(data);
    Show();
}

// Dragging with the mouse changes only the widget's selection, so the model has to be told before
// it edits. The widget's cursor position is not passed on; the model keeps its own caret.
void CmEdit::TakeSelection() {
    if (hasSelectedText()) {
        model_.Select(selectionStart(), selectionStart() + selectionLength());
    } else {
        model_.Select(0, 0);
    }
}

void CmEdit::Show() {
    const std::string& t = model_.text();
    const QString shown = QString::fromLatin1(t.data(), static_cast<qsizetype>(t.size()));
    // The failure texts are longer than an empty mask.
    setMaxLength(std::max({model_.count(), static_cast<int>(shown.size()), 1}));
    // Setting the same text again would needlessly reset the line edit's cursor and selection.
    if (text() != shown) {
        setText(shown);
    }
    const MaskedEditModel::Selection& s = model_.selection();
    if (s.empty()) {
        setCursorPosition(std::clamp(model_.caret(), 0, static_cast<int>(shown.size())));
    } else {
        // The model stores an end position, Qt wants a length: 2 to 5 becomes start 2, length 3.
        setSelection(s.start, s.end - s.start);
    }
}

// Feeds the characters to the model one by one, so pasted text meets the same mask as typed text.
// The display is not updated here; callers follow with Show().
void CmEdit::TypeText(const QString& text) {
    for (const QChar ch : text) {
        // The mask holds single bytes; control characters are no input.
        if (ch.unicode() >= 0x20 && ch.unicode() <= 0xFF && ch.unicode() != 0x7F) {
            model_.Type(static_cast<char>(ch.unicode()));
        }
    }
}

void CmEdit::PasteMasked(const QString& text) {
    TakeSelection();
    TypeText(text);
    Show();
}

void CmEdit::CutSelection() {
    TakeSelection();
    if (!model_.selection().empty()) {
        // Copies the widget's selection, so it has to run before the model deletes the text and
        // Show() changes the widget.
        copy();
        model_.KeyDown(MaskedEditModel::Key::Delete, false);
        Show();
    }
}

void CmEdit::keyPressEvent(QKeyEvent* event) {
    using Key = MaskedEditModel::Key;
    const bool shift = (event->modifiers() & Qt::ShiftModifier) != 0;
    TakeSelection();
    switch (event->key()) {
        case Qt::Key_Return:
        case Qt::Key_Enter:
        case Qt::Key_Escape:
            // The dialog's default and cancel buttons.
            event->ignore();
            return;
        case Qt::Key_Backspace:
            model_.Type('\b');
            break;
        case Qt::Key_Home:
            model_.KeyDown(Key::Home, shift);
            break;
        case Qt::Key_End:
            model_.KeyDown(Key::End, shift);
            break;
        case Qt::Key_Left:
            model_.KeyDown(Key::Left, shift);
            break;
        case Qt::Key_Right:
            model_.KeyDown(Key::Right, shift);
            break;
        case Qt::Key_Delete:
            model_.KeyDown(Key::Delete, shift);
            break;
        default:
            if (event->matches(QKeySequence::Copy)) {
                copy();
            } else if (event->matches(QKeySequence::Paste)) {
                TypeText(QApplication::clipboard()->text());
            } else if (event->matches(QKeySequence::Cut)) {
                CutSelection();
                // CutSelection() has already updated the display.
                return;
            } else if (event->matches(QKeySequence::SelectAll)) {
                model_.SelectAll();
            } else if ((event->modifiers() & (Qt::ControlModifier | Qt::MetaModifier)) == 0) {
                // Keys that carry no text, such as function keys, give an empty string and change
                // nothing.
                TypeText(event->text());
            }
            break;
    }
    Show();
    event->accept();
}

void CmEdit::inputMethodEvent(QInputMethodEvent* event) {
    // Only finished input is used. Text still being composed is not shown, as the base class is
    // not called.
    if (!event->commitString().isEmpty()) {
        TakeSelection();
        TypeText(event->commitString());
        Show();
    }
    event->accept();
}

void CmEdit::mouseReleaseEvent(QMouseEvent* event) {
    if (event->button() == Qt::MiddleButton) {
        // The selection clipboard's paste would insert past the mask.
        const QClipboard* clipboard = QApplication::clipboard();
        if (clipboard->supportsSelection()) {
            PasteMasked(clipboard->text(QClipboard::Selection));
        }
        event->accept();
        return;
    }
    // A plain click hands its character position to the model. After a drag the selection is left
    // alone, to be picked up by TakeSelection() at the next input.
    if (event->button() == Qt::LeftButton && !hasSelectedText()) {
        model_.Select(0, 0);
        model_.Click(cursorPositionAt(event->position().toPoint()));
    }
    QLineEdit::mouseReleaseEvent(event);
}

void CmEdit::mouseDoubleClickEvent(QMouseEvent* event) {
    model_.SelectAll();
    Show();
    event->accept();
}

void CmEdit::contextMenuEvent(QContextMenuEvent* event) {
    TakeSelection();
    const bool selected = !model_.selection().empty();
    // Replaces the standard menu, whose paste and delete would edit the line directly. The actions
    // here go through the model.
    QMenu menu(this);
    QAction* cut = menu.addAction(tr("Cu&t"), this, [this] { CutSelection(); });
    QAction* copyAction = menu.addAction(tr("&Copy"), this, [this] { copy(); });
    menu.addAction(tr("&Paste"), this, [this] { PasteMasked(QApplication::clipboard()->text()); });
    menu.addSeparator();
    menu.addAction(tr("Select All"), this, [this] {
        model_.SelectAll();
        Show();
    });
    cut->setEnabled(selected);
    copyAction->setEnabled(selected);
    menu.exec(event->globalPos());
}

void CmEdit::focusInEvent(QFocusEvent* event) {
    // The base class goes first, since it may select text itself on a Tab; the model's selection
    // is then the one that stays.
    QLineEdit::focusInEvent(event);
    // Back from this edit's own menu the user's selection stays.
    if (event->reason() != Qt::PopupFocusReason) {
        model_.SelectAll();
        Show();
    }
}

void CmEdit::focusOutEvent(QFocusEvent* event) {
    QLineEdit::focusOutEvent(event);
    // Opening a menu or switching to another window does not end the edit, so the signal is held
    // back and a half-typed value is not judged yet.
    if (event->reason() != Qt::PopupFocusReason && event->reason() != Qt::ActiveWindowFocusReason) {
        emit focusLost();
    }
}
