#include "WinExecExtPlatform.h"

#include <QProcess>
#include <windows.h>

namespace tavrel {

void prepareChild(QProcess& process, const ChildCommand& command)
{
    process.setProgram(command.program);
    // One command line, the words joined as they stand: the caller has quoted what needs it,
    // and QProcess must add no quoting of its own.
    process.setNativeArguments(command.arguments.join(QLatin1Char(' ')));
    process.setCreateProcessArgumentsModifier([](QProcess::CreateProcessArguments* arguments) {
        // QProcess gives a GUI program's console child no window; SQL*Plus needs its own
        // console, with its own standard handles rather than the GUI program's missing ones.
        arguments->flags &= ~static_cast<DWORD>(CREATE_NO_WINDOW);
        arguments->flags |= CREATE_NEW_CONSOLE | CREATE_DEFAULT_ERROR_MODE;
        arguments->inheritHandles = FALSE;
        arguments->startupInfo->dwFlags &= ~static_cast<DWORD>(STARTF_USESTDHANDLES);
    });
}

} // namespace tavrel
