#include "app/osutils/FileViewerPlatform.h"
#include "app/osutils/WinExecExt.h"
#include "platform/ChildStart.h"
#include "platform/WideText.h"

#include <QDir>

namespace tavrel {

void showFileOnPlatform(const QString& path, const std::string* childName)
{
    // By full path in the system folder: a program search would look in the application's
    // folder and the current folder (the script's) first, where anybody may have put a
    // Notepad.exe. The name goes as UTF-16 text, in quotes where it has blanks: a child's name
    // is its ANSI bytes' UTF-16 form, the file the child wrote. Each call starts a Notepad of
    // its own, also on a file that one shows already.
    ChildCommand notepad;
    notepad.program = QString::fromStdWString(win::notepadProgram());
    const QString name = childName ? QString::fromStdWString(win::fromAnsi(*childName)) : path;
    notepad.arguments = QStringList{QDir::toNativeSeparators(name)};
    ExecAndWait(notepad);
}

void closeFileWindowsOnPlatform(std::function<void(bool allClosed)> done)
{
    done(true);
}

} // namespace tavrel
