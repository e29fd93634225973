#pragma once

// Starting a child program and waiting for its end while the windows stay responsive.

#include <QString>
#include <QStringList>
#include <string>
#include <vector>

namespace tavrel {

struct ChildCommand
{
    QString program;
    // The words after the program, as they stand: separate arguments on POSIX (no shell), one
    // command line joined with blanks on Windows. Quoting is the caller's business.
    QStringList arguments;
    // When not empty, used instead of arguments: the words as the exact bytes the child gets
    // (a script's words in the script's own 8-bit or UTF-8 encoding). On POSIX each is one
    // argv string; on Windows each is text in the ANSI code page, which a program of that code
    // page reads back byte for byte.
    std::vector<std::string> byteArguments{};
    // POSIX: names the run in the console window (its title and the line that begins the run);
    // the program's path when empty.
    QString consoleTitle{};
    // POSIX: typed with Return at the child's own password prompt, at most once, when the
    // child asks; never shown. Not used on Windows, where SQL*Plus takes it on its command line.
    std::string typedPassword{};
};

// Starts the child with this process's environment and current directory and returns once it
// has ended; meanwhile the event loop runs, without polling. Waits nest: an inner wait returns
// before an outer one, and a wait returns only when its child has ended, also when the
// application is asked to quit meanwhile (the program then ends after the outermost wait).
// The child gets a console of its own: on Windows a console window, elsewhere a pseudo-terminal
// in Tavrel's console window (ConsoleWindow.h), which says how the child ended.
// True once the child has run, whatever its exit code. When the child cannot be started, shows
// the error box "Cannot start PROGRAM: REASON" and returns false; the message never holds the
// arguments, which carry the password.
bool ExecAndWait(const ChildCommand& command);

} // namespace tavrel
