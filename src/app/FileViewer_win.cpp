#include "FileViewerPlatform.h"
#include "WinExecExt.h"

namespace tavrel {

void showFileOnPlatform(const QString& path)
{
    // "Notepad.exe " and the name as it stands: Notepad takes the rest of its command line as
    // one file name, blanks included.
    ExecAndWait({QStringLiteral("Notepad.exe"), {path}});
}

} // namespace tavrel
