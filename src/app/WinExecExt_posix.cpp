#include "WinExecExtPlatform.h"

#include <QProcess>

namespace tavrel {

void prepareChild(QProcess& process, const ChildCommand& command)
{
    // Separate arguments and no shell: every word reaches the child exactly as it stands.
    process.setProgram(command.program);
    process.setArguments(command.arguments);
}

} // namespace tavrel
