#pragma once

// A Windows command line that a program's C runtime splits back into exactly the words given.
// Windows hands a child one string; the Microsoft C runtime (and CommandLineToArgvW) split it
// at blanks outside double quotes, with backslashes escaping a quote only. Plain C++, built on
// every platform.

#include <string>
#include <string_view>
#include <vector>

namespace tavrel {

// One word as the C runtime reads it back: unchanged when it is not empty and holds no blank,
// tab, line break or double quote; otherwise in double quotes, a quote inside written as \",
// and backslashes doubled where a quote follows them (also the closing one).
std::string windowsCommandLineWord(std::string_view word);
std::wstring windowsCommandLineWord(std::wstring_view word);

// The program in double quotes (the C runtime takes the program's name up to the closing quote,
// backslashes as they stand; a Windows path holds no quote), then each word, one blank apart.
std::wstring windowsCommandLine(std::wstring_view program, const std::vector<std::wstring>& words);

} // namespace tavrel
