/*
 * Builds a batch script with both paths single-quoted, so that the shell expands only the task
 * index in it.
 */
#include "SlurmScript.h"

namespace SlurmScript {

std::string Quoted(const std::string& text) {
    std::string quoted = "'";
    for (const char c : text) {
        if (c == '\'') {
            quoted += "'\\''";
        } else {
            quoted += c;
        }
    }
    return quoted + "'";
}

std::string Text(const std::string& program, const std::string& taskFile, int offset) {
    // exec puts the program in the shell's place, so its exit code is the script's.
    return "#!/bin/sh\nexec " + Quoted(program) + " --run-task " + Quoted(taskFile) +
           " \"$SLURM_ARRAY_TASK_ID\"" + (offset > 0 ? " " + std::to_string(offset) : "") + "\n";
}

}  // namespace SlurmScript
