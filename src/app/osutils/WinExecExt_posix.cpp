#include "app/console/ConsolePty.h"
#include "app/console/ConsoleWindow.h"
#include "app/osutils/WinExecExtPlatform.h"

#include <QApplication>
#include <QFile>
#include <QPointer>
#include <QProcess>
#include <QProcessEnvironment>
#include <QTimer>
#include <QWidget>
#include <QWindow>
#include <cstring>
#include <memory>
#include <qpa/qwindowsysteminterface_p.h>
#include <unistd.h>

namespace tavrel {

namespace {

// What libvterm understands, as terminal programs know it from terminfo.
constexpr const char* kTerminalType = "xterm-256color";

// Qt drops the window system's close request (the close box) of a window that a modal dialog
// blocks before any filter of the window sees it; the windows here get it as a close() of their
// own once the event loop runs again.
class BlockedCloseHandler : public QWindowSystemEventHandler
{
public:
    static BlockedCloseHandler& instance()
    {
        static BlockedCloseHandler* handler = [] {
            auto* made = new BlockedCloseHandler;
            QWindowSystemInterfacePrivate::installWindowSystemEventHandler(made);
            return made;
        }();
        return *handler;
    }

    void add(QWidget* window) { m_windows.append(window); }

    bool sendEvent(QWindowSystemInterfacePrivate::WindowSystemEvent* event) override
    {
        if (event->type == QWindowSystemInterfacePrivate::Close) {
            const QWindow* target =
                static_cast<QWindowSystemInterfacePrivate::CloseEvent*>(event)->window.data();
            if (QWidget* window = blockedWindowOf(target)) {
                QTimer::singleShot(0, window, [window] { window->close(); });
                event->eventAccepted = false;
                return true;
            }
        }
        return QWindowSystemEventHandler::sendEvent(event);
    }

private:
    QWidget* blockedWindowOf(const QWindow* target)
    {
        m_windows.removeAll(nullptr);
        const QWidget* modal = QApplication::activeModalWidget();
        if (!target || !modal)
            return nullptr;
        for (const QPointer<QWidget>& window : std::as_const(m_windows)) {
            if (window != modal && window->windowHandle() == target)
                return window;
        }
        return nullptr;
    }

    QList<QPointer<QWidget>> m_windows;
};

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

void completeEnd(const QProcess& process, ChildEnd& end, QString& startError)
{
    if (!startError.isEmpty())
        return;
    // The run belongs to its process (prepareChild); it has no meta-object to look it up by.
    for (const QObject* child : process.children()) {
        if (const auto* run = dynamic_cast<const ConsoleRun*>(child))
            end.endedByUser = run->wasHungUp();
    }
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

void passBlockedCloses(QWidget* window)
{
    BlockedCloseHandler::instance().add(window);
}

} // namespace tavrel
