#pragma once

#include <sys/types.h>

#include <chrono>
#include <map>
#include <optional>
#include <string>
#include <vector>

// A program started as a user starts it: this process's environment with the changes given (a
// name without a value is removed), standard output and error into the files named, standard
// input from the file named (when one is).
pid_t StartProgram(const std::vector<std::string>& argv,
                   const std::map<std::string, std::optional<std::string>>& environment,
                   const std::string& stdoutPath, const std::string& stderrPath,
                   const std::string& stdinPath = "");

// The exit code (128 + signal when killed), or nothing when it still runs after the wait.
std::optional<int> WaitForExit(pid_t pid, std::chrono::milliseconds limit);
void KillProgram(pid_t pid);

// Processes other than this one whose command line holds text.
std::vector<int> ProcessesMentioning(const std::string& text);
