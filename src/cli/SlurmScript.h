#pragma once

#include <string>

// The batch script of a cluster batch: the only text of it a shell reads.
namespace SlurmScript {

// The text in single quotes for a POSIX shell, a ' inside written as '\''.
std::string Quoted(const std::string& text);
// Runs task $SLURM_ARRAY_TASK_ID + offset of the task file with the program: a batch larger than
// the cluster's arrays goes as several, each counting its tasks from 0.
std::string Text(const std::string& program, const std::string& taskFile, int offset = 0);

}  // namespace SlurmScript
