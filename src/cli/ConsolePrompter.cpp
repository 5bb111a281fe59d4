/*
 * Turns a message box into plain text for the writer and answers it without waiting for anyone.
 * Show tidies the text, keeps a one-line copy for later reports and prints it, naming the answer
 * it gave to a question.
 */
#include "ConsolePrompter.h"

namespace {

std::string Trimmed(const std::string& line) {
    const std::size_t first = line.find_first_not_of(" \t\r");
    if (first == std::string::npos) {
        return "";
    }
    return line.substr(first, line.find_last_not_of(" \t\r") - first + 1);
}

}  // namespace

// A blank line is only noted until a filled one follows, so those at either end vanish and a run
// inside shrinks to one: "\n A \n\n\n B\n" becomes "A\n\nB".
std::string ConsolePrompter::Tidy(const std::string& text) {
    std::string out;
    std::size_t start = 0;
    bool pendingBlank = false;
    while (start <= text.size()) {
        std::size_t end = text.find('\n', start);
        if (end == std::string::npos) {
            end = text.size();
        }
        const std::string line = Trimmed(text.substr(start, end - start));
        if (line.empty()) {
            pendingBlank = !out.empty();
        } else {
            if (pendingBlank) {
                out += "\n";
            }
            out += (out.empty() ? "" : "\n") + line;
            pendingBlank = false;
        }
        start = end + 1;
    }
    return out;
}

Prompter::Answer ConsolePrompter::Show(const std::string& text, const std::string&, Buttons buttons,
                                       Icon) {
    const std::string tidy = Tidy(text);
    last_.clear();
    for (const char c : tidy) {
        if (c != '\n') {
            // A kept blank line is two breaks in a row; the second adds nothing, so "A\n\nB" is
            // remembered as "A B".
            last_ += c;
        } else if (!last_.empty() && last_.back() != ' ') {
            last_ += ' ';
        }
    }
    switch (buttons) {
        case Buttons::Ok:
            write_(tidy + "\n");
            return Answer::Ok;
        case Buttons::OkCancel:
            write_(tidy + "\n(answered Cancel)\n");
            return Answer::Cancel;
        case Buttons::YesNo:
            write_(tidy + "\n(answered No)\n");
            return Answer::No;
    }
    return Answer::Cancel;
}
