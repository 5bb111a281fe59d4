#pragma once

#include <deque>
#include <string>
#include <vector>

#include "app/Prompter.h"

// Records every message box and answers from a script (Ok / Yes when the script runs dry).
class FakePrompter : public Prompter {
public:
    struct Shown {
        std::string text, title;
        Buttons buttons;
        Icon icon;
    };

    std::vector<Shown> shown;
    std::deque<Answer> script;

    Answer Show(const std::string& text, const std::string& title, Buttons buttons,
                Icon icon) override {
        shown.push_back({text, title, buttons, icon});
        if (!script.empty()) {
            const Answer a = script.front();
            script.pop_front();
            return a;
        }
        return buttons == Buttons::YesNo ? Answer::Yes : Answer::Ok;
    }
};
