#pragma once

#include "app/Prompter.h"

class QWidget;

// Real message boxes, owned by the given window (none for a box before any window exists).
class QtPrompter : public Prompter {
public:
    explicit QtPrompter(QWidget* owner = nullptr) : owner_(owner) {}
    void SetOwner(QWidget* owner) { owner_ = owner; }
    // While the program ends on a signal nobody is there to answer: a box is written to
    // standard error instead and answered as closed.
    void SetQuiet(bool quiet) { quiet_ = quiet; }
    Answer Show(const std::string& text, const std::string& title, Buttons buttons,
                Icon icon) override;

private:
    QWidget* owner_;
    bool quiet_ = false;
};
