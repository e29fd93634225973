#include "app/base/MessageBoxes.h"
#include "app/base/NativePath.h"
#include "app/osutils/FileViewer.h"
#include "app/osutils/FileViewerPlatform.h"
#include "app/osutils/WinExecExt.h"
#include "platform/ChildStart.h"
#include "platform/WideText.h"

#include <QDir>
#include <QProcess>

namespace tavrel {

void showFileOnPlatform(const QString& path)
{
    // By full path in the system folder: a program search would look in the application's
    // folder and the current folder first, where anybody may have put a Notepad.exe. The name
    // goes as UTF-16 text, in quotes where it has blanks. Each call starts a Notepad of its
    // own, also on a file that one shows already.
    ChildCommand notepad;
    notepad.program = QString::fromStdWString(win::notepadProgram());
    notepad.arguments = QStringList{QDir::toNativeSeparators(path)};
    ExecAndWait(notepad);
}

void showProgramFileOnPlatform(const std::string& programPath, const QString&, bool wait)
{
    const QString path = QDir::toNativeSeparators(pathFromNative(programPath));
    if (wait) {
        showFileOnPlatform(path);
        return;
    }
    // A Notepad of its own, as for every file; the program does not wait for it.
    if (!QProcess::startDetached(QString::fromStdWString(win::notepadProgram()), {path}))
        showErrorBox(QStringLiteral("Cannot start Notepad for %1.").arg(path));
}

void closeFileWindowsOnPlatform(std::function<void(bool allClosed)> done)
{
    done(true);
}

} // namespace tavrel
