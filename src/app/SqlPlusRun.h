#pragma once

// The SQL*Plus child of one run of the dialog: its program, its words and the password to type,
// made from the dialog's values.

#include "app/SqlPlusClients.h"
#include "app/osutils/WinExecExt.h"
#include "platform/SqlPlusClient.h"

#include <QString>
#include <cstddef>
#include <optional>
#include <string>
#include <vector>

namespace tavrel {

struct SqlPlusRun
{
    QString oracleHome;
    // In the script's encoding: the bytes SQL*Plus gets.
    std::string user;
    std::string password; // freed with the run, not wiped (ConsolePty.h says which copies are)
    std::string host;
    std::vector<std::string> values;
    // The script's path in the file system's spelling (native separators).
    QString scriptPath;
    // The client chosen in the main window, or none found; not set: the program in oracleHome.
    std::optional<SqlPlusToRun> sqlPlus{};
    // Where SQL*Plus starts (ChildCommand::workingFolder).
    QString workingFolder{};
    // The prompt that the script sets for SQL*Plus (CommandPrompt.h); SQL*Plus's own when empty.
    QString commandPrompt{};
    // Where the password goes; the platform's way unless the user agreed to another.
    PasswordEntry entry = platformPasswordEntry();
};

// The command that starts SQL*Plus of the Oracle home with the logon, "@" and the script and
// the values, the password on the command line or typed where SQL*Plus asks for it
// (platformPasswordEntry, typesPassword), the console titled after the script. Throws
// CheckFailed, with the message the dialog shows, when SQL*Plus cannot be given the script's
// path (a double quote in it, or no form in the code page that SQL*Plus reads) or when there
// is no SQL*Plus where the Oracle home says.
ChildCommand sqlPlusCommand(const SqlPlusRun& run);

// Runs SQL*Plus for the run and waits for its end (ExecAndWait). Where the password was to be
// typed at SQL*Plus's prompt and SQL*Plus's console cannot be read (Windows), SQL*Plus has not
// been started: the user is asked whether the password may go on its command line instead, and
// only then is it started so. Declined, the end says why, as it did not start.
ChildEnd runSqlPlus(const SqlPlusRun& run);

// The character set the SQL*Plus to run reads its words and terminal in: the one that its
// NLS_LANG names, read where that client reads it (clientSetting), else the system's.
TextEncoding clientEncoding(const std::optional<SqlPlusToRun>& sqlPlus);

// The checks on the script's path alone, made before anything else of the run.
void checkScriptPathForSqlPlus(const QString& scriptPath);

// A value goes to SQL*Plus as one word only without a double quote: SQL*Plus ends a quoted word
// at the next one, so the rest would reach the script as further values. Throws CheckFailed
// that names the box ("parameter &2 (Owner)"), never the value, which may be a secret.
void checkValueForSqlPlus(const QString& value, const QString& box);

// One box of the dialog as a run takes it.
struct BoxEntry
{
    QString text;
    bool optional = false; // the script does without it
};

// How many boxes, from the first, a run passes to SQL*Plus: all of them but the empty optional
// ones at the end, which are left off as a DBA calling the script by hand leaves them off, so
// that the script sees fewer arguments. Nothing when any other box is empty (only a box with
// no characters is: one of blanks passes).
std::optional<std::size_t> passedBoxCount(const std::vector<BoxEntry>& boxes);

} // namespace tavrel
