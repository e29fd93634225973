#include "app/console/ConsolePty.h"
#include "app/console/ConsoleWindow.h"
#include "app/osutils/WinExecExtPlatform.h"

#include <QFile>
#include <QProcess>
#include <QProcessEnvironment>
#include <cstring>
#include <memory>
#include <unistd.h>

namespace tavrel {

namespace {

// What libvterm understands, as terminal programs know it from terminfo.
constexpr const char* kTerminalType = "xterm-256color";

} // namespace

void prepareChild(QProcess& process, const ChildCommand& command)
{
    // Separate arguments and no shell: every word reaches the child exactly as it stands.
    process.setProgram(command.program);
    process.setArguments(command.arguments);
    QProcessEnvironment parent = QProcessEnvironment::systemEnvironment();
    parent.insert(QStringLiteral("TERM"), QLatin1String(kTerminalType));
    // The environment, with TERM and the client's own variables, as the child's exec gets it.
    auto environmentWords = std::make_shared<std::vector<std::string>>();
    for (const QString& entry : parent.toStringList())
        environmentWords->push_back(QFile::encodeName(entry).toStdString());
    if (command.client)
        *environmentWords = childEnvironment(*command.client, std::move(*environmentWords));
    QProcessEnvironment environment;
    for (const std::string& entry : *environmentWords) {
        const std::size_t equals = entry.find('=');
        environment.insert(
            QFile::decodeName(QByteArray::fromStdString(entry.substr(0, equals))),
            QFile::decodeName(QByteArray::fromStdString(
                equals == std::string::npos ? std::string() : entry.substr(equals + 1))));
    }
    process.setProcessEnvironment(environment);

    // The child runs on a terminal of its own in the console window; the run belongs to the
    // process and goes with it.
    const QString title = command.consoleTitle.isEmpty() ? command.program : command.consoleTitle;
    const int terminal = (new ConsoleRun(process, title, command.typedPassword,
                                         command.commandPrompt, command.terminalEncoding))
                             ->childTerminal();

    if (command.byteArguments.empty()) {
        process.setChildProcessModifier([terminal] { attachChildTerminal(terminal); });
        return;
    }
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
    auto envp = std::make_shared<std::vector<char*>>();
    for (std::string& entry : *environmentWords)
        envp->push_back(entry.data());
    envp->push_back(nullptr);
    process.setChildProcessModifier([terminal, words, argv, environmentWords, envp] {
        attachChildTerminal(terminal);
        ::execve((*argv)[0], argv->data(), envp->data());
    });
}

bool confirmEndingChildren()
{
    const ConsoleWindow* console = ConsoleWindow::existing();
    return !console || console->confirmEndingRuns();
}

void endChildren()
{
    if (ConsoleWindow* console = ConsoleWindow::existing())
        console->endRuns();
}

void reportFailedEnd(const ChildEnd&, const QString&) {}

void passBlockedCloses(QWidget*) {}

} // namespace tavrel
