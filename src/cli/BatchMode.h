#pragma once

#include <ostream>
#include <string>
#include <vector>

inline constexpr int kBatchFailed = 1;
inline constexpr int kBatchUsage = 2;
inline constexpr int kBatchStopped = 130;

// The program without its window: --batch converts, authors or joins the files as Convert (Join)
// would, --list-profiles prints the profiles. Progress and results go to out, the window's
// messages to err. The process's exit code: 0 only when every file succeeded.
int RunConsoleCommand(const std::vector<std::string>& args, const std::string& programFolder,
                      const std::string& programName, std::ostream& out, std::ostream& err);
