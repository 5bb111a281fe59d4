/*
 * Writes the tasks' arguments as counted, length-prefixed text and reads one task back. Decode
 * follows the order in which Encode wrote, checking every count and length it passes, and gives
 * nothing at the first that does not fit. A change to the layout has to be made in both.
 */
#include "SlurmTaskFile.h"

#include <charconv>

namespace SlurmTaskFile {

namespace {

constexpr std::string_view kHeader = "converter-tasks 1\n";

void AddNumber(std::string& text, std::size_t n) {
    text += std::to_string(n);
    text += '\n';
}

// Reads "<digits>\n" at pos.
bool ReadNumber(std::string_view text, std::size_t& pos, std::size_t& n) {
    const std::size_t end = text.find('\n', pos);
    // An empty line is no number; without a line break the number may be cut short.
    if (end == std::string_view::npos || end == pos) {
        return false;
    }
    const auto [stop, ec] = std::from_chars(text.data() + pos, text.data() + end, n);
    if (ec != std::errc() || stop != text.data() + end) {
        return false;
    }
    pos = end + 1;
    return true;
}

}  // namespace

// "converter-tasks 1", the number of tasks, then per task its number of arguments and per
// argument "<length>\n<bytes>\n".
std::string Encode(const std::vector<std::vector<std::string>>& tasks) {
    std::string text(kHeader);
    AddNumber(text, tasks.size());
    for (const std::vector<std::string>& args : tasks) {
        AddNumber(text, args.size());
        for (const std::string& a : args) {
            // The argument "a b" becomes "3\na b\n".
            AddNumber(text, a.size());
            text += a;
            text += '\n';
        }
    }
    return text;
}

std::optional<std::vector<std::string>> Decode(std::string_view text, int index) {
    if (text.substr(0, kHeader.size()) != kHeader || index < 0) {
        return std::nullopt;
    }
    std::size_t pos = kHeader.size();
    std::size_t count = 0;
    if (!ReadNumber(text, pos, count) || static_cast<std::size_t>(index) >= count) {
        return std::nullopt;
    }
    // The lengths are the only way to find a task, so earlier ones are walked through too; those
    // after index are not looked at. The loop ends because index is below count or the text runs
    // out.
    for (int task = 0;; ++task) {
        std::size_t argc = 0;
        if (!ReadNumber(text, pos, argc)) {
            return std::nullopt;
        }
        std::vector<std::string> args;
        for (std::size_t i = 0; i < argc; ++i) {
            std::size_t size = 0;
            // size must leave room for the closing line break. Subtracting pos, which never
            // exceeds the text's size, avoids the overflow that adding a huge size to it could
            // cause.
            if (!ReadNumber(text, pos, size) || size >= text.size() - pos ||
                text[pos + size] != '\n') {
                return std::nullopt;
            }
            if (task == index) {
                args.emplace_back(text.substr(pos, size));
            }
            pos += size + 1;
        }
        if (task == index) {
            return args;
        }
    }
}

}  // namespace SlurmTaskFile
