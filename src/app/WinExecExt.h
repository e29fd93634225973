#pragma once

// Starting a child program and waiting for its end while the windows stay responsive.

#include <QString>
#include <QStringList>

namespace tavrel {

struct ChildCommand
{
    QString program;
    // The words after the program, as they stand: separate arguments on POSIX (no shell), one
    // command line joined with blanks on Windows. Quoting is the caller's business.
    QStringList arguments;
};

// Starts the child with this process's environment and current directory and returns once it
// has ended; meanwhile the event loop runs, without polling. Waits nest: an inner wait returns
// before an outer one, and a wait returns only when its child has ended, also when the
// application is asked to quit meanwhile (the program then ends after the outermost wait).
// The child keeps the terminal and standard streams; on Windows it gets a console of its own.
// True once the child has run, whatever its exit code. When the child cannot be started, shows
// the error box "Cannot start PROGRAM: REASON" and returns false; the message never holds the
// arguments, which carry the password.
bool ExecAndWait(const ChildCommand& command);

} // namespace tavrel
