#include "app/osutils/WinExecExt.h"

#include "app/base/EventWait.h"
#include "app/base/MessageBoxes.h"
#include "app/osutils/WinExecExtPlatform.h"

#include <QDir>
#include <QProcess>

namespace tavrel {

ChildEnd ExecAndWait(const ChildCommand& command)
{
    QProcess process;
    // The child keeps the terminal and standard streams (on Windows: its own console).
    process.setProcessChannelMode(QProcess::ForwardedChannels);
    process.setInputChannelMode(QProcess::ForwardedInputChannel);
    prepareChild(process, command);
    if (!command.workingFolder.isEmpty())
        process.setWorkingDirectory(command.workingFolder);

    EventWait wait;
    bool failedToStart = false;
    ChildEnd end;
    // Connected before start(): a start failure may be reported from inside it.
    QObject::connect(&process, &QProcess::finished, &process,
                     [&wait, &end](int exitCode, QProcess::ExitStatus status) {
                         end.started = true;
                         end.exitCode = exitCode;
                         end.crashed = status == QProcess::CrashExit;
                         wait.finish();
                     });
    QObject::connect(&process, &QProcess::errorOccurred, &process,
                     [&wait, &failedToStart](QProcess::ProcessError error) {
                         // A crash is followed by finished(); only a failed start ends here.
                         if (error == QProcess::FailedToStart) {
                             failedToStart = true;
                             wait.finish();
                         }
                     });
    process.start();
    wait.wait();

    QString startError = failedToStart ? process.errorString() : QString();
    completeEnd(process, end, startError);
    if (!startError.isEmpty()) {
        // The words hold the password: the message names the program only.
        showErrorBox(QStringLiteral("Cannot start %1: %2")
                         .arg(QDir::toNativeSeparators(command.program), startError));
        return {};
    }
    return end;
}

} // namespace tavrel
