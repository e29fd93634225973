#pragma once

// Windows only: how the program starts a child (SQL*Plus, Notepad) — the programs' paths, the
// command line and the creation flags. The Qt side hands these to QProcess; start() makes the
// same CreateProcessW call without Qt.

#include <string>
#include <vector>

namespace tavrel::win {

// A console of the child's own (SQL*Plus needs one; a GUI parent has none to share) and the
// system's error boxes left to the child.
unsigned long childCreationFlags();

// A program in the system folder, by full path: no program search, which would look in the
// application's folder and the current folder (the script's) first.
std::wstring systemProgram(const std::wstring& fileName);
std::wstring notepadProgram();

// The command line for program and words that the child's C runtime splits back into exactly
// these words. ansiWords are bytes in the ANSI code page, the form an 8-bit child reads them in.
std::wstring childCommandLine(const std::wstring& program,
                              const std::vector<std::string>& ansiWords);
std::wstring childCommandLine(const std::wstring& program, const std::vector<std::wstring>& words);

// Starts commandLine with childCreationFlags(), no inherited handles, this process's environment
// and current directory, and waits for its end. The child's exit code; throws std::system_error
// when it cannot be started.
unsigned long runChild(const std::wstring& commandLine);

} // namespace tavrel::win
