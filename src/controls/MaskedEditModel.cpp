/*
 * Keeps the text of an edit field that follows a mask, where characters outside brackets are fixed
 * literals and each bracketed set is one input position. Init parses the mask into positions_,
 * then fills text_ with one character per position, so the same index serves both. Unfilled input
 * positions hold the prompt character. Typing, keys and clicks then work on text_, the caret and
 * the selection, and literals are written back unchanged. Init has to succeed before there are
 * positions to edit.
 */
#include "MaskedEditModel.h"

#include <algorithm>

bool MaskedEditModel::Init(std::string_view mask, std::string_view data) {
    int depth = 0;
    bool nested = false;
    for (char c : mask) {
        if (c == '[') {
            ++depth;
        } else if (c == ']') {
            --depth;
        }
        // Depth may only be 0 or 1: above 1 a bracket opens inside another, below 0 one closes
        // that was not opened.
        nested = nested || depth < 0 || depth > 1;
    }
    const char* failure = nullptr;
    if (nested || depth != 0) {
        failure = kInitFailed;
    } else if (!SetValidChars(mask)) {
        failure = kSetValidCharsFailed;
    }
    selection_ = {};
    if (failure != nullptr) {
        // No positions, so GetData never reads the message as data.
        positions_.clear();
        text_ = failure;
        enabled_ = false;
        caret_ = 0;
        return false;
    }
    SetData(data);
    caret_ = FirstInput();
    enabled_ = true;
    return true;
}

// Parses into a local list and replaces positions_ only when the whole mask holds; on failure it
// is emptied, so no earlier mask stays in force.
bool MaskedEditModel::SetValidChars(std::string_view mask) {
    std::vector<Position> parsed;
    std::string set;
    bool inSet = false;
    bool valid = true;
    for (std::size_t i = 0; i < mask.size() && valid; ++i) {
        const char c = mask[i];
        if (!inSet) {
            if (c == '[') {
                inSet = true;
                set.clear();
            } else {
                parsed.push_back({std::string(1, c), true});
            }
        } else if (c == '\\') {
            valid = i + 1 < mask.size();
            if (valid) {
                // The escaped character is taken as it is, so a hyphen or backslash can be a
                // member of the set.
                set += mask[++i];
            }
        } else if (c == '-') {
            // A run needs its first character before and its last after the hyphen.
            valid = !set.empty() && i + 1 < mask.size() && mask[i + 1] != ']';
            if (valid) {
                const auto from = static_cast<unsigned char>(set.back());
                const auto to = static_cast<unsigned char>(mask[++i]);
                // The run's first character is already in the set; it is taken out because the
                // loop adds it again. "[0-3]" holds "0", drops it, then adds 0, 1, 2 and 3. The
                // counter is wider than a char, so a run up to 255 still ends.
                set.pop_back();
                for (unsigned ch = from; ch <= to; ++ch) {
                    set += static_cast<char>(ch);
                }
            }
        } else if (c == ']') {
            parsed.push_back({set, false});
            inSet = false;
        } else {
            set += c;
        }
        valid = valid && parsed.size() <= static_cast<std::size_t>(kMaxPositions);
    }
    if (!valid || inSet) {
        positions_.clear();
        return false;
    }
    positions_ = std::move(parsed);
    return true;
}

// The data holds input characters only, without the literals: for "[0-9][0-9]:[0-9][0-9]" the data
// "1234" gives "12:34". A character outside its set is used up and leaves a prompt, so "1x34"
// keeps 3 and 4 in their places.
void MaskedEditModel::SetData(std::string_view data) {
    text_.clear();
    std::size_t next = 0;
    for (const Position& p : positions_) {
        if (p.isLiteral) {
            text_ += p.chars[0];
        } else if (next < data.size()) {
            const char c = data[next++];
            text_ += p.chars.find(c) != std::string::npos ? c : prompt_;
        } else {
            text_ += prompt_;
        }
    }
    selection_ = {};
}

// Leaves out literals and unfilled positions, so the result may be shorter than the number of
// inputs: with '_' as the prompt, "1_:34" gives "134".
std::string MaskedEditModel::GetData() const {
    std::string data;
    for (int i = 0; i < count(); ++i) {
        if (positions_[static_cast<std::size_t>(i)].isLiteral) {
            continue;
        }
        if (static_cast<int>(text_.size()) <= i) {
            data += prompt_;
        } else if (text_[static_cast<std::size_t>(i)] != prompt_) {
            data += text_[static_cast<std::size_t>(i)];
        }
    }
    return data;
}

// The search includes from itself and pulls a start outside the mask to its nearer end; -1 means
// that no input lies in that direction.
int MaskedEditModel::FindInputPosition(int from, bool forward) const {
    if (forward) {
        for (int i = std::max(from, 0); i < count(); ++i) {
            if (!positions_[static_cast<std::size_t>(i)].isLiteral) {
                return i;
            }
        }
    } else {
        for (int i = std::min(from, count() - 1); i >= 0; --i) {
            if (!positions_[static_cast<std::size_t>(i)].isLiteral) {
                return i;
            }
        }
    }
    return -1;
}

int MaskedEditModel::FirstInput() const {
    return std::max(FindInputPosition(0, true), 0);
}

void MaskedEditModel::Select(int start, int end) {
    const int size = static_cast<int>(text_.size());
    start = std::clamp(start, 0, size);
    end = std::clamp(end, 0, size);
    // The ends may come in either order, as a Shift selection from the caret does; start <= end is
    // what ResetSelection's loop relies on.
    selection_ = {std::min(start, end), std::max(start, end)};
}

void MaskedEditModel::ResetPosition(int i) {
    if (i < 0 || i >= count() || i >= static_cast<int>(text_.size())) {
        return;
    }
    const Position& p = positions_[static_cast<std::size_t>(i)];
    text_[static_cast<std::size_t>(i)] = p.isLiteral ? p.chars[0] : prompt_;
}

void MaskedEditModel::ResetSelection() {
    for (int i = selection_.start; i < selection_.end; ++i) {
        ResetPosition(i);
    }
    // The selection's start is still needed here, so it is cleared last.
    const int first = FindInputPosition(selection_.start, true);
    caret_ = first >= 0 ? first : InputEnd();
    selection_ = {};
}

void MaskedEditModel::Type(char c) {
    if (c == '\b') {
        // Steps back over literals: in "12:34" with the caret at 3, the colon at 2 is passed,
        // position 1 is emptied and the caret lands there.
        const int before = caret_ > 0 ? FindInputPosition(caret_ - 1, false) : -1;
        if (before >= 0) {
            ResetPosition(before);
            caret_ = before;
            selection_ = {};
        }
        return;
    }
    if (c == '\t') {
        return;
    }
    // Done before the character is tested, so a refused character still empties the selection.
    if (!selection_.empty()) {
        ResetSelection();
    }
    // A literal's chars hold the literal itself, so typing ':' on a colon passes over it while a
    // digit there is refused.
    if (caret_ >= 0 && caret_ < count() && caret_ < static_cast<int>(text_.size()) &&
        positions_[static_cast<std::size_t>(caret_)].chars.find(c) != std::string::npos) {
        text_[static_cast<std::size_t>(caret_)] = c;
        const int next = FindInputPosition(caret_ + 1, true);
        // After the last input the caret goes one further, where a literal or the range test above
        // meets the next character.
        caret_ = next >= 0 ? next : caret_ + 1;
    }
}

void MaskedEditModel::KeyDown(Key key, bool shift) {
    switch (key) {
        case Key::Home:
            if (shift) {
                // The Shift forms set the selection and leave the caret where it is.
                Select(0, caret_);
            } else {
                caret_ = FirstInput();
                selection_ = {};
            }
            break;
        case Key::End:
            if (shift) {
                Select(caret_, InputEnd());
            } else {
                caret_ = InputEnd();
                selection_ = {};
            }
            break;
        case Key::Left: {
            const int before = caret_ > 0 ? FindInputPosition(caret_ - 1, false) : -1;
            if (before >= 0) {
                caret_ = before;
                selection_ = {};
            }
            break;
        }
        case Key::Right: {
            const int after = FindInputPosition(caret_ + 1, true);
            caret_ = after >= 0 ? after : InputEnd();
            selection_ = {};
            break;
        }
        case Key::Delete:
            // Nothing moves up to fill the gap: emptied positions show the prompt again, because
            // each character is tied to its own set.
            if (!selection_.empty()) {
                ResetSelection();
            } else if (caret_ >= 0 && caret_ < InputEnd()) {
                // A caret clicked onto a literal keeps the literal and only moves on.
                ResetPosition(caret_);
                const int next = FindInputPosition(caret_ + 1, true);
                caret_ = next >= 0 ? next : caret_ + 1;
            }
            break;
        case Key::Other:
            break;
    }
}

void MaskedEditModel::Click(int index) {
    // A click while a selection stands moves nothing. Otherwise the caret may also be put just
    // behind the last character.
    if (selection_.empty()) {
        caret_ = std::clamp(index, 0, static_cast<int>(text_.size()));
    }
}
