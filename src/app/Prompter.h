#pragma once

#include <string>

// Message boxes, as the logic asks for them; the window answers with real dialogs, tests with a
// scripted fake.
class Prompter {
public:
    enum class Buttons { Ok, OkCancel, YesNo };
    enum class Icon { None, Information, Warning, Error, Question };
    enum class Answer { Ok, Cancel, Yes, No };

    virtual ~Prompter() = default;
    virtual Answer Show(const std::string& text, const std::string& title, Buttons buttons,
                        Icon icon) = 0;
};
