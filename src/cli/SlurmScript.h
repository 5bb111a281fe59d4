#pragma once

#include <string>

// The batch script of a cluster batch: the only text of it a shell reads.
namespace SlurmScript {

// The text in single quotes for a POSIX shell, a ' inside written as '\''.
std::string Quoted(const std::string& text);
// Runs task $SLURM_ARRAY_TASK_ID of the task file with the program.
std::string Text(const std::string& program, const std::string& taskFile);

}  // namespace SlurmScript
