#include "WinExecExtPlatform.h"

#include <QFile>
#include <QProcess>
#include <memory>
#include <unistd.h>

namespace tavrel {

void prepareChild(QProcess& process, const ChildCommand& command)
{
    // Separate arguments and no shell: every word reaches the child exactly as it stands.
    process.setProgram(command.program);
    process.setArguments(command.arguments);
    if (command.byteArguments.empty())
        return;

    // QProcess passes its arguments as UTF-8, which cannot carry the bytes of an 8-bit script.
    // The child therefore makes its own exec with the exact bytes; the vector is made here,
    // before the fork, because the child may not allocate. Should that exec fail, QProcess's
    // own one of the same program fails the same way and reports it as a failed start.
    auto words = std::make_shared<std::vector<std::string>>();
    words->push_back(QFile::encodeName(command.program).toStdString());
    words->insert(words->end(), command.byteArguments.begin(), command.byteArguments.end());
    auto argv = std::make_shared<std::vector<char*>>();
    for (std::string& word : *words)
        argv->push_back(word.data());
    argv->push_back(nullptr);
    process.setChildProcessModifier([words, argv] { ::execv((*argv)[0], argv->data()); });
}

} // namespace tavrel
