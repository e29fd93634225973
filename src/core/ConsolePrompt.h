#pragma once

// What a program on a console asks for, read off the console's input modes and its screen, and
// the rules by which Tavrel answers: the logon's password typed once at the first hidden prompt,
// and the end of a script known by SQL*Plus's command prompt. Both consoles use them: the POSIX
// console window's pseudo-terminal and a Windows console.

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace tavrel {

// How the program on the console reads its input now.
struct ConsoleInput
{
    bool echo = false;       // typed characters are shown
    bool wholeLines = false; // it reads a line at a time (canonical mode, line input)
};

// A password prompt: echo off, whole lines.
bool asksHiddenLine(const ConsoleInput& input);
// The input of a command prompt: whole lines, echo on (as at an ACCEPT or "Enter value for"
// prompt too, whose texts differ: CommandPrompt.h tells them apart by the text before the
// cursor). The caller looks once the program has written nothing for kQuietMilliseconds.
bool readsShownLine(const ConsoleInput& input);
inline constexpr int kQuietMilliseconds = 300;

// The password for the logon, typed at most once: at the first hidden prompt, which is
// SQL*Plus's "Enter password: " for a logon that asks (typesPassword). Never again afterwards,
// so that no later hidden prompt (an ACCEPT ... HIDE) gets it. The copy is wiped once typed or
// given up.
class LogonPassword
{
public:
    explicit LogonPassword(std::string_view password);
    ~LogonPassword();
    LogonPassword(const LogonPassword&) = delete;
    LogonPassword& operator=(const LogonPassword&) = delete;

    // Whether one is still to be typed.
    bool pending() const { return !m_password.empty(); }
    // When the console asks for a hidden line and the password is pending: the password and a
    // Return ("\r") for the caller to type, who wipes it after; empty otherwise.
    std::string takeIfAsked(const ConsoleInput& input);
    // Wipes it: the run has ended.
    void giveUp();

private:
    std::string m_password;
};

// A program's last words: of its console's lines (oldest first), at most `most` non-blank ones,
// the ORA- and SP2- error lines among them whenever there are such lines, the latest lines
// filling the rest; in the console's order, trailing blanks removed.
std::vector<std::string> lastConsoleLines(const std::vector<std::string>& lines,
                                          std::size_t most = 20);
// Whether a line is an Oracle or SQL*Plus error message ("ORA-01017: ...", "SP2-0310: ...").
bool isErrorLine(std::string_view line);

// Wipes bytes in a way the compiler keeps.
void wipeBytes(void* data, std::size_t size) noexcept;

} // namespace tavrel
