#pragma once

#include <string>
#include <string_view>
#include <vector>

// The masked edit without its window: a mask of literal and input positions, the text it shows,
// the caret and the selection. The owner exchanges only the input characters with it; the widget
// copies text, caret and selection to the screen after every call.
class MaskedEditModel {
public:
    static constexpr int kMaxPositions = 256;
    static constexpr const char* kInitFailed = "Init failed.";
    static constexpr const char* kSetValidCharsFailed = "SetValidChars failed.";

    struct Position {
        std::string chars;  // accepted characters, or the literal itself
        bool isLiteral;
        bool operator==(const Position&) const = default;
    };
    // [start, end) in character indexes; empty when start == end.
    struct Selection {
        int start = 0, end = 0;
        bool empty() const { return end <= start; }
        bool operator==(const Selection&) const = default;
    };
    enum class Key { Home, End, Left, Right, Delete, Other };

    // On failure the text is a failure message, the mask is empty and the edit is disabled.
    bool Init(std::string_view mask, std::string_view data);
    // A refused mask leaves no positions.
    bool SetValidChars(std::string_view mask);
    void SetData(std::string_view data);
    std::string GetData() const;

    const std::string& text() const { return text_; }
    bool enabled() const { return enabled_; }
    int count() const { return static_cast<int>(positions_.size()); }
    const std::vector<Position>& positions() const { return positions_; }
    char prompt() const { return prompt_; }
    int caret() const { return caret_; }
    const Selection& selection() const { return selection_; }

    // -1 when there is none in that direction.
    int FindInputPosition(int from, bool forward) const;
    // 0 when the mask has no input position, so the caret stays on the text.
    int FirstInput() const;
    // One past the last input position.
    int InputEnd() const { return FindInputPosition(count() - 1, false) + 1; }

    // What the user selected with the mouse or the platform's keys.
    void Select(int start, int end);
    void SelectAll() { Select(0, static_cast<int>(text_.size())); }
    // A typed character; '\b' is Backspace.
    void Type(char c);
    void KeyDown(Key key, bool shift);
    // Left button released on the character index with nothing selected.
    void Click(int index);

private:
    // A literal gets its character back, an input position the placeholder.
    void ResetPosition(int i);
    // Clears the selected positions and puts the caret on the first input position in it.
    void ResetSelection();

    char prompt_ = '_';
    std::vector<Position> positions_;
    std::string text_;
    bool enabled_ = true;
    int caret_ = 0;
    Selection selection_;
};
