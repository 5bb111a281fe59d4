#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

// The argument vectors of a cluster batch's tasks, in one file every node reads. Each argument is
// stored with its length, so that any byte of a path (line breaks, NULs, quotes) comes back as it
// went in.
namespace SlurmTaskFile {

std::string Encode(const std::vector<std::vector<std::string>>& tasks);
// The arguments of task index; nothing when the text holds no such task or is damaged.
std::optional<std::vector<std::string>> Decode(std::string_view text, int index);

}  // namespace SlurmTaskFile
