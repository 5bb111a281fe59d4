#pragma once

#include "Prompter.h"

// Passes every question to the prompter set last, so that a window's parts can hold one lasting
// reference while a test puts its scripted prompter in place of the real dialogs.
class PrompterSlot : public Prompter {
public:
    explicit PrompterSlot(Prompter& target) : target_(&target) {}
    void Set(Prompter& target) { target_ = &target; }
    Answer Show(const std::string& text, const std::string& title, Buttons buttons,
                Icon icon) override {
        return target_->Show(text, title, buttons, icon);
    }

private:
    Prompter* target_;
};
