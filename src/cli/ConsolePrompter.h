#pragma once

#include <functional>
#include <ostream>
#include <string>

#include "app/Prompter.h"

// Message boxes as lines of text. Nobody is there to answer, so a question gets the answer that
// does nothing further: No, or Cancel.
class ConsolePrompter : public Prompter {
public:
    explicit ConsolePrompter(std::ostream& out)
        : write_([&out](const std::string& text) { out << text << std::flush; }) {}
    // Each message as it would be printed goes to write instead.
    explicit ConsolePrompter(std::function<void(const std::string&)> write)
        : write_(std::move(write)) {}
    Answer Show(const std::string& text, const std::string& title, Buttons buttons,
                Icon icon) override;

    // The text without the blank lines and the blanks that pad it for a box.
    static std::string Tidy(const std::string& text);
    // The last message shown, tidied, on one line; for reports that name the reason.
    const std::string& lastMessage() const { return last_; }
    void ForgetLastMessage() { last_.clear(); }

private:
    std::function<void(const std::string&)> write_;
    std::string last_;
};
