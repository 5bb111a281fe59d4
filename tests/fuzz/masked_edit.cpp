// The masked edit's mask and data, then a run of keys, clicks and selections. Input: the mask,
// '\n', the data, '\n', then one byte an action with the bytes it takes after it.
#include <string>

#include "FuzzInput.h"
#include "controls/MaskedEditModel.h"

namespace {

// Holds after Init and after every action. A disabled edit must have no positions and no data, and
// its text length is not compared with the count; an enabled one has one character of text for
// each position.
void CheckShape(const MaskedEditModel& edit) {
    const std::string& text = edit.text();
    const int size = static_cast<int>(text.size());
    FUZZ_CHECK(edit.count() <= MaskedEditModel::kMaxPositions);
    FUZZ_CHECK(edit.selection().start >= 0 && edit.selection().end <= size);
    FUZZ_CHECK(edit.selection().start <= edit.selection().end);
    if (!edit.enabled()) {
        FUZZ_CHECK(edit.count() == 0 && edit.GetData().empty());
        return;
    }
    FUZZ_CHECK(size == edit.count());
    FUZZ_CHECK(edit.caret() >= 0 && edit.caret() <= size);
    int inputs = 0;
    for (int i = 0; i < size; ++i) {
        const MaskedEditModel::Position& p = edit.positions()[static_cast<std::size_t>(i)];
        const char c = text[static_cast<std::size_t>(i)];
        // A literal position shows its single character whatever was typed; an input position
        // shows the prompt while unfilled, or one of the characters it accepts.
        if (p.isLiteral) {
            FUZZ_CHECK(p.chars.size() == 1 && c == p.chars[0]);
        } else {
            ++inputs;
            FUZZ_CHECK(c == edit.prompt() || p.chars.find(c) != std::string::npos);
        }
    }
    // Literals don't count towards the data: a mask of 7 input positions and 3 literals gives at
    // most 7 characters.
    FUZZ_CHECK(static_cast<int>(edit.GetData().size()) <= inputs);
}

// Maps a byte to -8 to 247, so that positions before the start and past the end of the text are
// tried too. Used-up input gives -8.
int SmallIndex(FuzzInput& in) {
    return static_cast<int>(in.Byte()) - 8;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
    FuzzInput in(data, size);
    const std::string_view mask = in.Piece('\n');
    const std::string_view first = in.Piece('\n');
    MaskedEditModel edit;
    const bool ok = edit.Init(mask, first);
    FUZZ_CHECK(ok == edit.enabled());
    CheckShape(edit);
    // Each action uses at least one byte; the limit of 512 keeps long inputs from running slowly.
    for (int steps = 0; !in.empty() && steps < 512; ++steps) {
        const uint8_t action = in.Byte();
        switch (action % 8) {
            case 0:
                edit.Type(static_cast<char>(in.Byte()));
                break;
            case 1: {
                const uint8_t key = in.Byte();
                // The remainder picks the key and the top bit sets the flag: 0x83 is 131, which
                // gives key 5 with the flag on.
                edit.KeyDown(static_cast<MaskedEditModel::Key>(key % 6), (key & 0x80) != 0);
                break;
            }
            case 2: {
                // Read in its own statement because C++ leaves the order of evaluating arguments
                // open; with both calls in one argument list, the same input could select
                // different ranges under different compilers.
                const int start = SmallIndex(in);
                edit.Select(start, SmallIndex(in));
                break;
            }
            case 3:
                edit.Click(SmallIndex(in));
                break;
            case 4:
                edit.SelectAll();
                break;
            case 5:
                edit.SetData(in.Piece('\n'));
                break;
            case 6:
                edit.Type('\b');
                break;
            default: {
                // Data the mask accepts at every input position comes back as it was given.
                std::string valid;
                // Picks one accepted character for each input position: among "0123456789", byte
                // 23 picks '3'. Literals add nothing to the data. It stops at the first input
                // position that accepts nothing or whose pick is the prompt, since a prompt in the
                // text looks like an unfilled position; valid is then a gapless beginning of the
                // data.
                for (const MaskedEditModel::Position& p : edit.positions()) {
                    const char pick = p.chars.empty() ? '\0' : p.chars[in.Byte() % p.chars.size()];
                    if (!p.isLiteral && !p.chars.empty() && pick != edit.prompt()) {
                        valid += pick;
                    } else if (!p.isLiteral) {
                        break;
                    }
                }
                edit.SetData(valid);
                // A disabled edit keeps no data, so nothing needs to come back from it.
                FUZZ_CHECK(edit.GetData() == valid || !edit.enabled());
                break;
            }
        }
        CheckShape(edit);
    }
    return 0;
}
