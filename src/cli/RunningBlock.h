#pragma once

#include <ostream>
#include <string>
#include <vector>

// Lines a terminal shows in place below the results, redrawn as they change: each line must be
// narrower than the terminal, or the rewriting would leave its wrapped part behind.
class RunningBlock {
public:
    explicit RunningBlock(std::ostream& out) : out_(out) {}
    void Draw(const std::vector<std::string>& lines);
    // Clears the block so that a line of its own can be printed where it stood.
    void Erase();

private:
    std::ostream& out_;
    std::size_t shown_ = 0;  // lines on screen, the cursor at the end of the last
};
