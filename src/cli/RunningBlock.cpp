#include "RunningBlock.h"

void RunningBlock::Erase() {
    if (shown_ == 0) {
        return;
    }
    if (shown_ > 1) {
        out_ << "\x1b[" << shown_ - 1 << "A";
    }
    // Back to the block's first column, then clear to the end of the screen.
    out_ << "\r\x1b[J" << std::flush;
    shown_ = 0;
}

void RunningBlock::Draw(const std::vector<std::string>& lines) {
    Erase();
    for (std::size_t i = 0; i < lines.size(); ++i) {
        out_ << (i == 0 ? "" : "\n") << lines[i];
    }
    out_ << std::flush;
    shown_ = lines.size();
}
