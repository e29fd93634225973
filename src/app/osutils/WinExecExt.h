#pragma once

// Starting a child program and waiting for its end while the windows stay responsive.

#include "app/base/ChildEnd.h"
#include "platform/OracleClients.h"
#include "platform/TextEncoding.h"

#include <QString>
#include <QStringList>
#include <optional>
#include <string>
#include <vector>

class QWidget;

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
    // Names the run: on POSIX in the console window (its title and the line that begins the
    // run), on Windows in the title of the child's console; the program's path when empty.
    QString consoleTitle{};
    // Windows: the logon as the dialog shows it (passwords masked), after the script's name in
    // the title of the child's console.
    QString consoleLogon{};
    // Typed with Return at the child's first echo-off prompt, at most once, when the child
    // asks; never shown. Set only for a logon that SQL*Plus asks a password for
    // (typesPassword). An ordinary string, freed with the command but not wiped: the console
    // wipes its own copy (ConsolePty.h, ConsoleRelay.h say which copies are wiped).
    std::string typedPassword{};
    // POSIX: the Oracle client the program belongs to; the child's environment is then the one
    // childEnvironment() gives for it (its ORACLE_HOME and library folder). Not used on
    // Windows, where the child gets this process's environment as it stands.
    std::optional<OracleClient> client{};
    // The prompt at which SQL*Plus waits for commands (its SQLPROMPT, CommandPrompt.h). When
    // set, the console says when the child waits there with nothing more to do, and offers to
    // end it.
    QString commandPrompt{};
    // The folder the child starts in (ChildPath.h: workingFolderForChild); this process's
    // current folder when empty.
    QString workingFolder{};
    // POSIX: the character set the child reads and writes its terminal in (SQL*Plus: the
    // client's); the console shows its output and types the keys in it. UTF-8 when not set.
    std::optional<TextEncoding> terminalEncoding{};
};

// Starts the child with this process's environment (on POSIX with the client's changes) in its
// working folder and returns once it
// has ended; meanwhile the event loop runs, without polling. Waits nest: an inner wait returns
// before an outer one, and a wait returns only when its child has ended, also when the
// application is asked to quit meanwhile (the program then ends after the outermost wait).
// The child gets a console of its own: on Windows a console window, elsewhere a pseudo-terminal
// in Tavrel's console window (ConsoleWindow.h), which says how the child ended. On Windows a
// child with a password to type or a command prompt to watch runs on the console of Tavrel's
// console relay (tavrel-console-relay.exe beside the program), which reports what the console
// shows; when that console cannot be read, the child is not started and the end says why
// (ChildEnd::consoleUnreadable), without a box.
// When the child cannot be started, shows the error box "Cannot start PROGRAM: REASON" and
// returns an end that did not start; the message never holds the arguments, which carry the
// password.
ChildEnd ExecAndWait(const ChildCommand& command);

// Says in the error box "NAME ended with exit code 3." (or "... with exception 0xC0000005.")
// when a child that ran did not end with exit code 0, where nothing else says it: on Windows,
// whose console window closes with its child. The ORA- and SP2- lines of the console's last
// lines follow, and the box's Details part holds all of them. Nothing on POSIX, where the
// console window says it.
void reportFailedEnd(const ChildEnd& end, const QString& name);

// Closing the program while children run. Whether they may be ended: asked as closing the console
// window asks, true when none runs. On Windows, where every child has a console window of its
// own, there is nothing to ask: the program ends once the wait for its child has returned.
bool confirmEndingChildren();
// Ends them as closing the console window does; nothing on Windows.
void endChildren();
// Lets the system's requests to close this window (its close box: WM_CLOSE on Windows, the
// window system's close request elsewhere) reach its closeEvent while a modal dialog blocks it,
// so that the window can ask and hold a close asked for during a run until the run has ended;
// Qt drops them otherwise.
void passBlockedCloses(QWidget* window);

} // namespace tavrel
