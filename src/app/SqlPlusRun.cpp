#include "app/SqlPlusRun.h"

#include "app/base/CommandPrompt.h"
#include "app/base/MessageBoxes.h"
#include "app/base/NativePath.h"
#include "app/osutils/OracleHome.h"
#include "core/SqlPlusCommand.h"
#include "platform/ChildPath.h"
#include "platform/SqlPlusClient.h"

#include <QDir>
#include <optional>

namespace tavrel {

namespace {

// SQL*Plus is an 8-bit program: on Windows it gets the path in the ANSI code page, or the short
// name, never a look-alike that names another file.
std::string childPathOf(const QString& scriptPath)
{
    const std::optional<std::string> childPath = ansiPathForChild(nativePath(scriptPath));
    if (!childPath)
        throw CheckFailed("SQL*Plus cannot be given the path of this script: it holds characters "
                          "that the system's code page cannot write, and the drive keeps no "
                          "short name for it. Rename the script or its folder.");
    return *childPath;
}

} // namespace

TextEncoding clientEncoding(const std::optional<SqlPlusToRun>& sqlPlus)
{
    if (sqlPlus && sqlPlus->client)
        return TextEncoding::client(clientSetting(*sqlPlus->client, "NLS_LANG"));
    return TextEncoding::client();
}

void checkScriptPathForSqlPlus(const QString& scriptPath)
{
    // SQL*Plus ends a quoted script name at the next double quote and has no escape.
    if (scriptPath.contains(QLatin1Char('"')))
        throw CheckFailed("SQL*Plus cannot run a script whose path contains a double quote (\"): "
                          "rename the script or its folder.");
    childPathOf(scriptPath);
}

void checkValueForSqlPlus(const QString& value, const QString& box)
{
    if (value.contains(QLatin1Char('"')))
        throw CheckFailed(QStringLiteral("SQL*Plus cannot be given a value that contains a double "
                                         "quote (\"): change the value of %1.")
                              .arg(box)
                              .toStdString());
}

std::optional<std::size_t> passedBoxCount(const std::vector<BoxEntry>& boxes)
{
    std::size_t passed = boxes.size();
    while (passed > 0 && boxes[passed - 1].optional && boxes[passed - 1].text.isEmpty())
        --passed;
    for (std::size_t k = 0; k < passed; ++k) {
        if (boxes[k].text.isEmpty())
            return std::nullopt;
    }
    return passed;
}

ChildCommand sqlPlusCommand(const SqlPlusRun& run)
{
    checkScriptPathForSqlPlus(run.scriptPath);
    ChildCommand command;
    if (!run.sqlPlus) {
        try {
            command.program = sqlPlusProgramPath(run.oracleHome);
        } catch (const SqlPlusNotFound& missing) {
            throw CheckFailed(missing.what()); // shown as the dialog's own check
        }
    } else if (const std::optional<OracleClient>& client = run.sqlPlus->client) {
        command.program = QDir::toNativeSeparators(QString::fromStdString(client->program));
        command.client = client;
    } else {
        throw CheckFailed(noSqlPlusMessage(run.sqlPlus->placesLooked));
    }
    const PasswordEntry entry = run.entry;
    // The script's path is a file name: in the file system's spelling, not the script's.
    command.byteArguments = sqlPlusArguments(run.user, run.password, run.host,
                                             childPathOf(run.scriptPath), run.values, entry);
    // Off the command line, the password is typed at SQL*Plus's own prompt, where SQL*Plus asks
    // for the logon's password; never into any other hidden prompt.
    if (typesPassword(run.user, run.password, entry))
        command.typedPassword = run.password;
    command.consoleTitle = run.scriptPath;
    command.consoleLogon =
        QString::fromStdString(shownLogon(run.user, run.password, run.host, entry));
    command.commandPrompt =
        run.commandPrompt.isEmpty() ? kSqlPlusPrompt.toString() : run.commandPrompt;
    command.workingFolder = run.workingFolder;
    // SQL*Plus reads and writes its terminal in the client's character set, as the values.
    command.terminalEncoding = clientEncoding(run.sqlPlus);
    return command;
}

ChildEnd runSqlPlus(const SqlPlusRun& run)
{
    const ChildEnd end = ExecAndWait(sqlPlusCommand(run));
    if (end.consoleUnreadable.isEmpty() || run.entry == PasswordEntry::OnCommandLine)
        return end;
    if (!confirmBox(QStringLiteral("Tavrel cannot type the password at SQL*Plus's prompt: "
                                   "SQL*Plus's console cannot be read (%1).\n\n"
                                   "Pass the password on SQL*Plus's command line instead? Other "
                                   "programs on this computer can read it there while SQL*Plus "
                                   "runs.")
                        .arg(end.consoleUnreadable)))
        return end;
    SqlPlusRun onCommandLine = run;
    onCommandLine.entry = PasswordEntry::OnCommandLine;
    ChildCommand command = sqlPlusCommand(onCommandLine);
    // A console that cannot be read cannot say when the script has ended either: SQL*Plus
    // starts as it is, on a console of its own.
    command.commandPrompt.clear();
    return ExecAndWait(command);
}

} // namespace tavrel
