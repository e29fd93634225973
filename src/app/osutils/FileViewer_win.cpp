#include "app/osutils/FileViewerPlatform.h"
#include "app/osutils/WinExecExt.h"
#include "platform/ChildStart.h"

#include <QDir>

namespace tavrel {

void showFileOnPlatform(const QString& path)
{
    // By full path in the system folder: a program search would look in the application's
    // folder and the current folder (the script's) first, where anybody may have put a
    // Notepad.exe. The name goes as UTF-16 text, in quotes where it has blanks.
    ChildCommand notepad;
    notepad.program = QString::fromStdWString(win::notepadProgram());
    notepad.arguments = QStringList{QDir::toNativeSeparators(path)};
    ExecAndWait(notepad);
}

} // namespace tavrel
