#include "app/base/MessageBoxes.h"
#include "app/osutils/ConsoleRelay.h"
#include "app/osutils/WinExecExtPlatform.h"
#include "platform/ChildStart.h"
#include "platform/WindowsCommandLine.h"

#include <QAbstractNativeEventFilter>
#include <QApplication>
#include <QDir>
#include <QProcess>
#include <QTimer>
#include <QWidget>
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

void reportFailedEnd(const ChildEnd& end, const QString& name)
{
    if (!end.started || (!end.crashed && end.exitCode == 0))
        return;
    QString text = QStringLiteral("%1 ended with %2.").arg(name, describeEnd(end));
    // Its console has closed with it: its error lines are said here, all its last lines in
    // the Details part.
    QStringList errors;
    for (const QString& line : end.lastLines) {
        if (isErrorLine(line.toStdString()))
            errors << line;
    }
    if (!errors.isEmpty())
        text += QStringLiteral("\n\n") + errors.join(QLatin1Char('\n'));
    else if (!end.lastLines.isEmpty())
        text += QStringLiteral("\n\n") + end.lastLines.last();
    if (end.lastLines.isEmpty())
        showErrorBox(text);
    else
        showErrorBox(text, QStringLiteral("The last lines of its console:\n") +
                               end.lastLines.join(QLatin1Char('\n')));
}

namespace {

// Qt drops a WM_CLOSE for a window that a modal dialog blocks; this one hands it to the
// window's close(), whose closeEvent decides, once the message has been taken. A child of the
// window: its end removes it from the application.
class BlockedCloseFilter : public QObject, public QAbstractNativeEventFilter
{
public:
    explicit BlockedCloseFilter(QWidget* window) : QObject(window), m_window(window) {}

    bool nativeEventFilter(const QByteArray& type, void* message, qintptr*) override
    {
        if (type != "windows_generic_MSG")
            return false;
        const MSG* msg = static_cast<const MSG*>(message);
        const QWidget* modal = QApplication::activeModalWidget();
        if (msg->message != WM_CLOSE || !modal || modal == m_window ||
            !m_window->testAttribute(Qt::WA_WState_Created) ||
            msg->hwnd != reinterpret_cast<HWND>(m_window->winId()))
            return false;
        QTimer::singleShot(0, m_window, [window = m_window] { window->close(); });
        return true;
    }

private:
    QWidget* m_window;
};

} // namespace

void passBlockedCloses(QWidget* window)
{
    QCoreApplication::instance()->installNativeEventFilter(new BlockedCloseFilter(window));
}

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
    const bool relayed = watchesConsole(command);
    HANDLE relayInput = nullptr;
    if (relayed) {
        // The relay comes first on the line; the child's line follows it as it stands.
        const QString relay = relayProgram();
        line = windowsCommandLine(QDir::toNativeSeparators(relay).toStdWString(), {}) + L' ' + line;
        process.setProgram(relay);
        process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        relayInput = (new ConsoleRelay(process, command))->relayInput();
    } else {
        process.setProgram(command.program);
    }
    // Kept with the modifier until CreateProcessW, which may write to it.
    auto buffer = std::make_shared<std::wstring>(std::move(line));
    process.setCreateProcessArgumentsModifier(
        [buffer, relayed, relayInput](QProcess::CreateProcessArguments* arguments) {
            // The program is the line's first word, by full path: no search by name.
            arguments->applicationName = nullptr;
            arguments->arguments = buffer->data();
            // QProcess gives a GUI program's console child no window; SQL*Plus needs its own
            // console, with its own standard handles rather than the GUI program's missing ones.
            arguments->flags &= ~static_cast<DWORD>(CREATE_NO_WINDOW | DETACHED_PROCESS);
            arguments->flags |= win::childCreationFlags();
            if (relayed) {
                // The relay's input is the pipe its commands come by, its output QProcess's.
                arguments->startupInfo->dwFlags |= STARTF_USESTDHANDLES;
                arguments->startupInfo->hStdInput = relayInput;
                arguments->inheritHandles = TRUE;
                return;
            }
            arguments->inheritHandles = FALSE;
            arguments->startupInfo->dwFlags &= ~static_cast<DWORD>(STARTF_USESTDHANDLES);
        });
}

void completeEnd(const QProcess& process, ChildEnd& end, QString& startError)
{
    for (QObject* child : process.children()) {
        if (auto* relay = dynamic_cast<ConsoleRelay*>(child))
            relay->complete(end, startError);
    }
}

} // namespace tavrel
