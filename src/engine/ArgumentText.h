#pragma once

#include <string>
#include <string_view>
#include <vector>

// Argument texts follow the Windows command-line rules: blanks separate, double quotes group,
// 2n backslashes before a quote stand for n and the quote groups, 2n+1 stand for n and a literal
// quote, "" inside quotes is a literal quote, other backslashes are plain characters.
std::vector<std::string> SplitArgumentText(std::string_view text);

// The argument as it must stand in a text so that the split gives it back exactly.
std::string QuoteArgument(std::string_view argument);
