#pragma once

#include <ostream>

#include "app/Prompter.h"

// Message boxes as lines of text. Nobody is there to answer, so a question gets the answer that
// does nothing further: No, or Cancel.
class ConsolePrompter : public Prompter {
public:
    explicit ConsolePrompter(std::ostream& out) : out_(out) {}
    Answer Show(const std::string& text, const std::string& title, Buttons buttons,
                Icon icon) override;

    // The text without the blank lines and the blanks that pad it for a box.
    static std::string Tidy(const std::string& text);
    // The last message shown, tidied, on one line; for reports that name the reason.
    const std::string& lastMessage() const { return last_; }
    void ForgetLastMessage() { last_.clear(); }

private:
    std::ostream& out_;
    std::string last_;
};
