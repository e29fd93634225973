#pragma once

// A secret typed at the terminal: read from standard input with echo off.

#include <optional>
#include <string>
#include <string_view>

namespace tavrel {

// Whether standard input is a terminal (on Windows a console), where typing shows.
bool inputIsTerminal();

// Turns echo off, shows the prompt on standard error, reads one line from standard input and
// ends the line on the screen that the unechoed Enter left open. The terminal's mode comes back
// on every path: after the line, at the input's end, on an error, and when Ctrl-C or a hang-up
// ends the program meanwhile. Nothing at the input's end before a line. The line comes without
// its end, as the terminal gives it: the locale's bytes on POSIX, UTF-8 on Windows.
std::optional<std::string> readHiddenLine(std::string_view prompt);

} // namespace tavrel
