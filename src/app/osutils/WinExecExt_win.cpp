#include "app/osutils/WinExecExtPlatform.h"
#include "platform/ChildStart.h"

#include <QDir>
#include <QProcess>
#include <memory>
#include <string>
#include <vector>
#include <windows.h>

namespace tavrel {

bool confirmEndingChildren()
{
    return true;
}

void endChildren() {}

void prepareChild(QProcess& process, const ChildCommand& command)
{
    const std::wstring program = QDir::toNativeSeparators(command.program).toStdWString();
    // The whole command line, built by the rules the child's C runtime splits it by, so that
    // every word arrives as one (QProcess's own quoting would leave "a\" + "b" to merge).
    // byteArguments are ANSI bytes (an 8-bit child such as SQL*Plus reads them back as they
    // are), arguments UTF-16 text.
    std::wstring line;
    if (!command.byteArguments.empty()) {
        line = win::childCommandLine(program, command.byteArguments);
    } else {
        std::vector<std::wstring> words;
        for (const QString& word : command.arguments)
            words.push_back(word.toStdWString());
        line = win::childCommandLine(program, words);
    }
    process.setProgram(command.program);
    // Kept with the modifier until CreateProcessW, which may write to it.
    auto buffer = std::make_shared<std::wstring>(std::move(line));
    process.setCreateProcessArgumentsModifier(
        [buffer](QProcess::CreateProcessArguments* arguments) {
            // The program is the line's first word, by full path: no search by name.
            arguments->applicationName = nullptr;
            arguments->arguments = buffer->data();
            // QProcess gives a GUI program's console child no window; SQL*Plus needs its own
            // console, with its own standard handles rather than the GUI program's missing ones.
            arguments->flags &= ~static_cast<DWORD>(CREATE_NO_WINDOW | DETACHED_PROCESS);
            arguments->flags |= win::childCreationFlags();
            arguments->inheritHandles = FALSE;
            arguments->startupInfo->dwFlags &= ~static_cast<DWORD>(STARTF_USESTDHANDLES);
        });
}

} // namespace tavrel
