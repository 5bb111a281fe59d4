#pragma once

// The process's standard output or error, as a terminal program asks about it.
enum class StandardStream { Output, Error };

// True when the stream is a terminal (a line can be rewritten in place there).
bool IsTerminal(StandardStream stream);
// The terminal's width in columns; 0 when unknown.
int TerminalColumns(StandardStream stream);
