/*
 * Runs one child on the console relay's console: the constructor opens the command pipe to the
 * relay, writes the console title into it first and hooks the relay's QProcess. The relay's
 * standard output is a line protocol that readReports splits into lines and takeLine parses: a
 * "screen" header, that many "|" lines and a "cursor |" line make one screen, and "started",
 * "unreadable" and "cannot-start" lines record the start. Each complete screen types the password
 * when the child asks for it and restarts the quiet timer, whose timeout shows the script-ended
 * bar. complete turns what was gathered into the child's end once the wait is over.
 */
#include "app/base/CommandPrompt.h"
#include "app/base/ScreenPlacement.h"
#include "app/base/ScriptEndedBar.h"
#include "app/osutils/ConsoleRelay.h"
#include "app/osutils/WinExecExt.h"

#include <QApplication>
#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QProcess>
#include <QScreen>
#include <QVBoxLayout>
#include <QWidget>
#include <algorithm>
#include <windows.h>

namespace tavrel {

namespace {

// At most this many of the console's last lines go into the box of a failed end.
constexpr std::size_t kLastLines = 20;

// Loops because WriteFile may take only part of the data; it stops at the first failed or
// zero-byte write and leaves the rest unwritten without telling the caller.
void writeAll(HANDLE pipe, const char* data, std::size_t size)
{
    while (size > 0) {
        DWORD written = 0;
        if (!::WriteFile(pipe, data, static_cast<DWORD>(size), &written, nullptr) || written == 0)
            return;
        data += written;
        size -= written;
    }
}

QString fromUtf8(const std::string& text)
{
    return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
}

} // namespace

QString relayProgram()
{
    return QCoreApplication::applicationDirPath() + QStringLiteral("/tavrel-console-relay.exe");
}

// Either a password to type or a command prompt to watch is enough.
bool watchesConsole(const ChildCommand& command)
{
    return !command.typedPassword.empty() || !command.commandPrompt.isEmpty();
}

ConsoleRelay::ConsoleRelay(QProcess& process, const ChildCommand& command)
    : QObject(&process), m_process(process), m_commandPrompt(command.commandPrompt)
{
    // The console title is the file name of consoleTitle, else of the program, followed by the
    // logon when there is one; e.g. program "C:\bin\sqlplus.exe" with logon "user@host" gives
    // "sqlplus.exe - user@host".
    const QString name =
        QFileInfo(command.consoleTitle.isEmpty() ? command.program : command.consoleTitle)
            .fileName();
    m_title = command.consoleLogon.isEmpty()
                  ? name
                  : QStringLiteral("%1 - %2").arg(name, command.consoleLogon);
    // An encoding is kept only when it is not UTF-8; otherwise takeScreen types the password's
    // bytes unchanged.
    if (command.terminalEncoding && !command.terminalEncoding->isUtf8())
        m_encoding = command.terminalEncoding;
    if (!command.typedPassword.empty())
        m_password = std::make_unique<LogonPassword>(command.typedPassword);

    // Tavrel writes its commands straight from its own buffers, which it wipes: the password
    // passes through no buffer of QProcess's. Only the relay's end is inherited.
    SECURITY_ATTRIBUTES inherited{sizeof inherited, nullptr, TRUE};
    HANDLE read = nullptr, write = nullptr;
    // If the pipe cannot be made, both handles stay null: relayInput() hands out null and type()
    // writes nothing.
    if (::CreatePipe(&read, &write, &inherited, 0)) {
        ::SetHandleInformation(write, HANDLE_FLAG_INHERIT, 0);
        m_relayInput = read;
        m_toRelay = write;
        // The title first; the pipe keeps it until the relay reads it.
        const QByteArray title = m_title.toUtf8() + '\n';
        writeAll(m_toRelay, title.constData(), static_cast<std::size_t>(title.size()));
    }

    m_quiet.setSingleShot(true);
    m_quiet.setInterval(kQuietMilliseconds);
    connect(&m_quiet, &QTimer::timeout, this, &ConsoleRelay::checkCommandPrompt);
    // After a start, or after a start that failed, this process no longer needs its copy of the
    // relay's read end.
    connect(&process, &QProcess::started, this, &ConsoleRelay::closeRelayInput);
    connect(&process, &QProcess::errorOccurred, this, &ConsoleRelay::closeRelayInput);
    connect(&process, &QProcess::readyReadStandardOutput, this, &ConsoleRelay::readReports);
    // Reports still unread are taken first, so the last screen counts for complete(); afterwards
    // no prompt check runs and the password is no longer offered.
    connect(&process, &QProcess::finished, this, [this] {
        readReports();
        m_quiet.stop();
        hideScriptEnded();
        if (m_password)
            m_password->giveUp();
    });
}

ConsoleRelay::~ConsoleRelay()
{
    closeRelayInput();
    if (m_toRelay)
        ::CloseHandle(m_toRelay);
    delete m_scriptEnded.data();
}

void ConsoleRelay::closeRelayInput()
{
    // The relay has its own copy once it runs; none is needed before a start that failed.
    if (m_relayInput) {
        ::CloseHandle(m_relayInput);
        m_relayInput = nullptr;
    }
}

void ConsoleRelay::readReports()
{
    // Only complete lines are taken, with a trailing CR dropped; the rest waits for the next read.
    // E.g. "started\r\nscr" takes "started" and leaves "scr" in m_unread.
    m_unread += m_process.readAllStandardOutput();
    qsizetype start = 0;
    while (true) {
        const qsizetype end = m_unread.indexOf('\n', start);
        if (end < 0)
            break;
        QByteArray line = m_unread.mid(start, end - start);
        if (line.endsWith('\r'))
            line.chop(1);
        takeLine(line);
        start = end + 1;
    }
    m_unread.remove(0, start);
}

void ConsoleRelay::takeLine(const QByteArray& line)
{
    // A screen report is read in three states: m_screenLinesDue above 0 collects screen lines, 0
    // expects the cursor line, and -1 reads ordinary report lines.
    if (m_screenLinesDue > 0) {
        m_reportLines.push_back(line.mid(1).toStdString()); // after its "|"
        --m_screenLinesDue;
        return;
    }
    if (m_screenLinesDue == 0) {
        m_screenLinesDue = -1;
        // A screen is taken only when its cursor line follows; any other line there drops the
        // report.
        if (line.startsWith("cursor |")) {
            m_beforeCursor = line.mid(8).toStdString();
            takeScreen();
        }
        return;
    }
    // E.g. "screen 1 0 3" sets the two input flags to true and false and announces three lines; a
    // header without exactly four words is ignored, and a negative count becomes 0, so the cursor
    // line comes next.
    if (line.startsWith("screen ")) {
        const QList<QByteArray> words = line.split(' ');
        if (words.size() != 4)
            return;
        m_reportInput = {words[1] == "1", words[2] == "1"};
        m_reportLines.clear();
        m_screenLinesDue = std::max(0, words[3].toInt());
    } else if (line.startsWith("started")) {
        m_started = true;
    } else if (line.startsWith("unreadable ")) {
        // The offsets 11 and 13 are the lengths of "unreadable " and "cannot-start ".
        m_unreadable = QString::fromUtf8(line.mid(11));
    } else if (line.startsWith("cannot-start ")) {
        m_cannotStart = QString::fromUtf8(line.mid(13));
    }
}

void ConsoleRelay::takeScreen()
{
    m_input = m_reportInput;
    // The clear puts the moved-from vector back in a known empty state for the next report.
    m_lines = std::move(m_reportLines);
    m_reportLines.clear();
    // Something changed on the console: what the bar said may no longer hold.
    hideScriptEnded();
    if (m_password) {
        // takeIfAsked returns bytes only when this screen shows the password prompt; every copy is
        // wiped after typing.
        std::string typed = m_password->takeIfAsked(m_input);
        if (!typed.empty()) {
            if (m_encoding) {
                // The password's bytes are the client's; the console takes characters.
                std::string utf8 = m_encoding->decode(typed);
                type(utf8);
                wipeBytes(utf8.data(), utf8.size());
            } else {
                type(typed);
            }
            wipeBytes(typed.data(), typed.size());
        }
    }
    // Restarted by every screen, so the prompt is checked only after kQuietMilliseconds without a
    // new one.
    if (!m_commandPrompt.isEmpty())
        m_quiet.start();
}

void ConsoleRelay::type(const std::string& utf8)
{
    if (!m_toRelay)
        return;
    static constexpr char kHex[] = "0123456789abcdef";
    std::string command;
    // The reserved size is exactly what the command needs, e.g. "ab" becomes "type 6162\n" (11
    // bytes), so the string is not reallocated while the password's hex digits are appended, and
    // wiping it clears the only copy.
    command.reserve(5 + utf8.size() * 2 + 1);
    command = "type ";
    for (const char c : utf8) {
        const auto byte = static_cast<unsigned char>(c);
        command += kHex[byte >> 4];
        command += kHex[byte & 15];
    }
    command += '\n';
    writeAll(m_toRelay, command.data(), command.size());
    wipeBytes(command.data(), command.size());
}

void ConsoleRelay::checkCommandPrompt()
{
    // The bar is shown only while the child runs and the last screen waits at its command prompt.
    if (m_process.state() != QProcess::Running ||
        !waitsAtCommandPrompt(m_input, m_commandPrompt, fromUtf8(m_beforeCursor)))
        return;
    showScriptEnded();
}

void ConsoleRelay::showScriptEnded()
{
    // The window is built once and then only shown and hidden again.
    if (!m_scriptEnded) {
        // A window of the modal dialog's, when one is open, so that the dialog does not block
        // it; small and above the others.
        QWidget* owner = QApplication::activeModalWidget();
        auto* window = new QWidget(owner, Qt::Tool | Qt::WindowStaysOnTopHint);
        window->setObjectName(QStringLiteral("scriptEndedWindow"));
        window->setWindowTitle(QStringLiteral("%1 - Tavrel").arg(m_title));
        window->setAttribute(Qt::WA_QuitOnClose, false);
        auto* bar = new ScriptEndedBar(window);
        auto* layout = new QVBoxLayout(window);
        layout->setContentsMargins(0, 0, 0, 0);
        layout->addWidget(bar);
        connect(bar, &ScriptEndedBar::exitAsked, this,
                [this] { type(ScriptEndedBar::exitCommand().toStdString()); });
        window->adjustSize();
        const QScreen* screen = owner ? owner->screen() : QGuiApplication::primaryScreen();
        // Without a screen the area is empty and the position is taken from an empty rectangle.
        const QRect area = screen ? screen->availableGeometry() : QRect();
        // At the bottom of the screen, where it covers neither SQL*Plus's console (which the
        // system opens towards the top left) nor its title.
        placeOnScreen(window, QPoint(area.center().x() - window->width() / 2,
                                     area.bottom() - window->frameGeometry().height()));
        m_scriptEnded = window;
    }
    m_scriptEnded->show();
    m_scriptEnded->raise();
    // A bar that ends by itself types the exit command at once instead of waiting for a press.
    if (auto* bar = m_scriptEnded->findChild<ScriptEndedBar*>(); bar && bar->endsByItself())
        type(ScriptEndedBar::exitCommand().toStdString());
}

void ConsoleRelay::hideScriptEnded()
{
    if (m_scriptEnded)
        m_scriptEnded->hide();
}

// Checked in order: the relay's own start error, an unreadable console, a child that never
// started; each of these clears end, and only a normal end gets the last lines.
void ConsoleRelay::complete(ChildEnd& end, QString& startError)
{
    readReports();
    if (!startError.isEmpty()) {
        // The relay itself did not start: the console cannot be watched.
        end = {};
        end.consoleUnreadable = QStringLiteral("%1 cannot be started: %2")
                                    .arg(QDir::toNativeSeparators(relayProgram()), startError);
        // The relay's start error is reported as an unreadable console, not as the child's start
        // error.
        startError.clear();
        return;
    }
    if (!m_unreadable.isEmpty()) {
        end = {};
        end.consoleUnreadable = m_unreadable;
        return;
    }
    if (!m_started) {
        end = {};
        startError = m_cannotStart.isEmpty() ? QStringLiteral("the console relay ended before it")
                                             : m_cannotStart;
        return;
    }
    // At most kLastLines of the console's last lines.
    for (const std::string& line : lastConsoleLines(m_lines, kLastLines))
        end.lastLines << fromUtf8(line);
}

} // namespace tavrel
