#pragma once

#include <QLineEdit>
#include <string>

#include "controls/MaskedEditModel.h"

// The masked edit: a line edit whose every change goes through its mask model, typed, pasted or
// dropped alike.
class CmEdit : public QLineEdit {
    Q_OBJECT
public:
    explicit CmEdit(QWidget* parent = nullptr);

    bool Init(const std::string& mask, const std::string& data);
    bool SetValidChars(const std::string& mask);
    void SetData(const std::string& data);
    std::string GetData() const { return model_.GetData(); }
    const MaskedEditModel& model() const { return model_; }

    // The clipboard's text, typed in character by character.
    void PasteMasked(const QString& text);

signals:
    // The focus went to another control of the window (not to a popup or another window).
    void focusLost();

protected:
    void keyPressEvent(QKeyEvent* event) override;
    void inputMethodEvent(QInputMethodEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void contextMenuEvent(QContextMenuEvent* event) override;
    void focusInEvent(QFocusEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;

private:
    // The edit's own selection into the model, before the model acts on it.
    void TakeSelection();
    // The model's text, caret and selection onto the screen.
    void Show();
    void TypeText(const QString& text);
    void CutSelection();

    MaskedEditModel model_;
};
