#include "app/base/MessageBoxes.h"
#include "app/osutils/WinExecExtPlatform.h"
#include "platform/ChildStart.h"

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
    if (end.started && (end.crashed || end.exitCode != 0))
        showErrorBox(QStringLiteral("%1 ended with %2.").arg(name, describeEnd(end)));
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

QString describeCrash(int code)
{
    // QProcess reports the end of a process killed by an exception as a crash, with the
    // exception's code (0xC0000005 for an access violation) as its exit code.
    const QString hex = QString::number(static_cast<quint32>(code), 16).toUpper();
    return QStringLiteral("exception 0x%1").arg(hex.rightJustified(8, QLatin1Char('0')));
}

bool endedByUser(const QProcess&)
{
    // Its console window is SQL*Plus's own: how it ended is its exit code.
    return false;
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
