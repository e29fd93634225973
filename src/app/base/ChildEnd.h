#pragma once

// How a child program's run ended, and the words the windows say it in.

#include <QString>
#include <QStringList>

namespace tavrel {

// How a child's run ended, as ExecAndWait reports it.
struct ChildEnd
{
    // False when the child could not be started; nothing else is then known.
    bool started = false;
    // Ended by itself: its exit code. Crashed: on POSIX the number of the signal that ended it,
    // on Windows the exception code it ended with.
    int exitCode = 0;
    bool crashed = false;
    // The user ended it before its end: the console closed and confirmed (POSIX).
    bool endedByUser = false;
    // Windows: the last lines the child's console showed (lastConsoleLines), for the box that
    // says how it ended; its console window closes with it.
    QStringList lastLines{};
    // Windows: not started, as its console could not be read: why. The password would then
    // have to go on its command line, which the user is asked first.
    QString consoleUnreadable{};

    // Whether the child ran, whatever its exit code.
    explicit operator bool() const { return started; }
};

// "exit code 3", "signal 9 (Killed)" (POSIX), "exception 0xC0000005" (Windows): how a child
// ended, in the words of the console and the messages about a run.
QString describeEnd(const ChildEnd& end);

// How a crashed child ended, from the code QProcess gives for it: a signal's number on POSIX,
// an exception code on Windows (ChildEnd_*.cpp).
QString describeCrash(int code);

} // namespace tavrel
