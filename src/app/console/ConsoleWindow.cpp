#include "app/console/ConsoleWindow.h"

#include "app/base/ChildEnd.h"
#include "app/base/CommandPrompt.h"
#include "app/base/MessageBoxes.h"
#include "app/base/ScreenPlacement.h"
#include "app/base/ScriptEndedBar.h"
#include "app/console/ConsolePty.h"
#include "app/console/TerminalView.h"

#include <QApplication>
#include <QCloseEvent>
#include <QDateTime>
#include <QFileInfo>
#include <QVBoxLayout>
#include <algorithm>
#include <csignal>

namespace tavrel {

namespace {

ConsoleWindow* g_console = nullptr;

// How often a waiting password looks at the terminal's state.
constexpr int kPasswordCheckMilliseconds = 50;
// Input not yet taken by the terminal past which its answers to queries are dropped.
constexpr qsizetype kMostQueuedAnswers = 4096;

} // namespace

ConsoleRun::ConsoleRun(QProcess& process, const QString& title, const std::string& typedPassword,
                       const QString& commandPrompt, const std::optional<TextEncoding>& encoding)
    : QObject(&process), m_process(process), m_commandPrompt(commandPrompt)
{
    if (encoding && !encoding->isUtf8())
        m_encoding = encoding;
    ConsoleWindow& window = ConsoleWindow::instance();
    m_programName = QFileInfo(process.program()).fileName();
    m_pty = std::make_unique<ConsolePty>(window.view()->rows(), window.view()->columns());
    QPointer<TerminalView> view = window.view();
    m_pty->setOutputHandler([this, view](const char* bytes, std::size_t size) {
        if (view) {
            // The console shows UTF-8; a child of another character set is read in its own.
            if (m_encoding) {
                const std::string text = m_encoding->decode(std::string_view(bytes, size));
                view->feed(text.data(), text.size());
            } else {
                view->feed(bytes, size);
            }
            // A query in what a program prints (a database row can hold one) gets no answer
            // typed into a program that reads lines, as SQL*Plus does: there the answer would
            // land in the next command or value. A program that reads keys one by one may
            // have asked; answers it does not read are not queued without end.
            const QByteArray answers = view->takeAnswers();
            if (!answers.isEmpty() && m_pty->readsKeys() &&
                m_pty->queuedInput() < kMostQueuedAnswers)
                m_pty->write(answers);
        }
        typePasswordIfAsked();
        if (!m_commandPrompt.isEmpty()) {
            if (ConsoleWindow* console = ConsoleWindow::existing())
                console->hideScriptEnded(this);
            m_quiet.start();
        }
    });

    if (!typedPassword.empty()) {
        m_password = std::make_unique<LogonPassword>(typedPassword);
        m_passwordCheck.setInterval(kPasswordCheckMilliseconds);
        connect(&m_passwordCheck, &QTimer::timeout, this, &ConsoleRun::typePasswordIfAsked);
        m_passwordCheck.start();
    }
    // The prompt is looked for once nothing more has come for a moment (waitsAtCommandPrompt).
    m_quiet.setSingleShot(true);
    m_quiet.setInterval(kQuietMilliseconds);
    connect(&m_quiet, &QTimer::timeout, this, &ConsoleRun::checkCommandPrompt);
    m_kill.setSingleShot(true);
    connect(&m_kill, &QTimer::timeout, this, [this] {
        if (m_running)
            signalSession(m_process.processId(), SIGKILL);
    });

    connect(&process, &QProcess::started, this, &ConsoleRun::started);
    connect(&process, &QProcess::errorOccurred, this, &ConsoleRun::failed);
    connect(&process, &QProcess::finished, this, &ConsoleRun::finished);

    window.beginRun(this, title);
}

ConsoleRun::~ConsoleRun()
{
    endPassword();
    if (!m_ended) {
        if (ConsoleWindow* window = ConsoleWindow::existing())
            window->endRun(this, QStringLiteral("%1 was left running.").arg(m_programName));
    }
}

int ConsoleRun::childTerminal() const
{
    return m_pty->childTerminal();
}

void ConsoleRun::started()
{
    m_running = true;
    m_pty->closeChildTerminal();
}

void ConsoleRun::failed(QProcess::ProcessError error)
{
    // A crash is followed by finished(); only a failed start ends the run here.
    if (error != QProcess::FailedToStart || m_ended)
        return;
    m_ended = true;
    endPassword();
    m_pty->closeChildTerminal();
    m_pty->close();
    if (ConsoleWindow* window = ConsoleWindow::existing())
        window->endRun(this, QStringLiteral("%1 could not be started: %2")
                                 .arg(m_programName, m_process.errorString()));
}

void ConsoleRun::finished(int exitCode, QProcess::ExitStatus status)
{
    if (m_ended)
        return;
    m_running = false;
    m_ended = true;
    m_kill.stop();
    m_quiet.stop();
    if (ConsoleWindow* console = ConsoleWindow::existing())
        console->hideScriptEnded(this);
    endPassword();
    // Whatever the child wrote last is shown before the line that says it has ended.
    m_pty->closeChildTerminal();
    m_pty->drain();
    m_pty->close();
    if (ConsoleWindow* window = ConsoleWindow::existing())
        window->endRun(this, QStringLiteral("%1 ended with %2.")
                                 .arg(m_programName, describeEnd({true, exitCode,
                                                                  status == QProcess::CrashExit})));
}

void ConsoleRun::type(const QByteArray& bytes)
{
    if (m_ended)
        return;
    if (!m_encoding) {
        m_pty->write(bytes);
        return;
    }
    // Keys and pastes come as UTF-8: the child gets them in its character set, a character it
    // has none for as "?".
    QByteArray typed;
    const QString text = QString::fromUtf8(bytes);
    for (qsizetype at = 0; at < text.size();) {
        const qsizetype length = text.at(at).isHighSurrogate() && at + 1 < text.size() ? 2 : 1;
        const std::optional<std::string> encoded =
            m_encoding->encode(text.mid(at, length).toStdString());
        typed += encoded ? QByteArray::fromStdString(*encoded) : QByteArrayLiteral("?");
        at += length;
    }
    m_pty->write(typed);
}

void ConsoleRun::resize(int rows, int columns)
{
    if (!m_ended)
        m_pty->resize(rows, columns);
}

void ConsoleRun::hangUp()
{
    if (m_ended || m_process.processId() <= 0)
        return;
    m_hungUp = true;
    signalSession(m_process.processId(), SIGHUP);
    m_kill.start(kKillSeconds * 1000);
}

void ConsoleRun::typePasswordIfAsked()
{
    // The prompt is known by the terminal's state, not by its text: echo off, whole lines.
    if (!m_password || m_ended)
        return;
    std::string typed = m_password->takeIfAsked(m_pty->input());
    if (typed.empty())
        return;
    m_passwordCheck.stop();
    m_pty->writeSecret(typed);
}

void ConsoleRun::checkCommandPrompt()
{
    ConsoleWindow* console = ConsoleWindow::existing();
    if (!console || !m_running || m_ended ||
        !waitsAtCommandPrompt(m_pty->input(), m_commandPrompt, console->view()->textBeforeCursor()))
        return;
    console->showScriptEnded(this);
}

void ConsoleRun::endPassword()
{
    m_passwordCheck.stop();
    if (m_password)
        m_password->giveUp();
}

ConsoleWindow& ConsoleWindow::instance()
{
    if (!g_console)
        g_console = new ConsoleWindow;
    return *g_console;
}

ConsoleWindow* ConsoleWindow::existing()
{
    return g_console;
}

ConsoleWindow::ConsoleWindow() : QWidget(nullptr, Qt::Window)
{
    setObjectName(QStringLiteral("console"));
    setWindowTitle(QStringLiteral("Tavrel console"));
    // The main window alone ends the program; a console left open does not keep it running.
    setAttribute(Qt::WA_QuitOnClose, false);
    m_view = new TerminalView(this);
    m_view->setObjectName(QStringLiteral("terminal"));
    m_view->setAccessibleName(QStringLiteral("SQL*Plus"));

    m_scriptEnded = new ScriptEndedBar(this);
    m_scriptEnded->hide();
    connect(m_scriptEnded, &ScriptEndedBar::exitAsked, this, [this] {
        if (m_waiting)
            m_waiting->type(ScriptEndedBar::exitCommand());
    });

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(m_scriptEnded);
    layout->addWidget(m_view);
    resize(m_view->sizeHint());
    fitOnScreen(this);

    connect(m_view, &TerminalView::typed, this, [this](const QByteArray& bytes) {
        // Keys go to the newest run, as to the program in a terminal's foreground.
        if (!m_runs.isEmpty())
            m_runs.last()->type(bytes);
    });
    connect(m_view, &TerminalView::sizeChanged, this, [this](int rows, int columns) {
        for (ConsoleRun* run : std::as_const(m_runs))
            run->resize(rows, columns);
    });
    connect(this, &QObject::destroyed, [] { g_console = nullptr; });
}

void ConsoleWindow::beginRun(ConsoleRun* run, const QString& title)
{
    m_runs.append(run);
    setWindowTitle(QStringLiteral("%1 - Tavrel console").arg(QFileInfo(title).fileName()));
    m_view->resetModes();
    m_view->showOwnLine(QStringLiteral("%1 - %2").arg(
        title, QDateTime::currentDateTime().toString(QStringLiteral("yyyy-MM-dd HH:mm:ss"))));
    keepUsableBeside(QApplication::activeModalWidget());
    show();
    raise();
    activateWindow();
    m_view->setFocus();
}

void ConsoleWindow::endRun(ConsoleRun* run, const QString& how)
{
    hideScriptEnded(run);
    m_runs.removeAll(run);
    m_view->resetModes();
    m_view->showOwnLine(how);
}

void ConsoleWindow::showScriptEnded(ConsoleRun* run)
{
    m_waiting = run;
    m_scriptEnded->show();
    if (m_scriptEnded->endsByItself())
        run->type(ScriptEndedBar::exitCommand());
}

void ConsoleWindow::hideScriptEnded(ConsoleRun* run)
{
    if (m_waiting != run)
        return;
    m_waiting = nullptr;
    m_scriptEnded->hide();
}

bool ConsoleWindow::confirmEndingRuns() const
{
    const auto running = std::find_if(m_runs.cbegin(), m_runs.cend(),
                                      [](const ConsoleRun* run) { return run->isRunning(); });
    if (running == m_runs.cend())
        return true;
    const QString name = m_runs.last()->programName();
    return confirmBox(
        QStringLiteral("%1 is still running. End it and close the console?").arg(name));
}

void ConsoleWindow::endRuns()
{
    for (ConsoleRun* run : std::as_const(m_runs))
        run->hangUp();
}

void ConsoleWindow::closeEvent(QCloseEvent* event)
{
    if (!confirmEndingRuns()) {
        event->ignore();
        return;
    }
    endRuns();
    event->accept();
}

void ConsoleWindow::keepUsableBeside(QWidget* modal)
{
    // A modal dialog blocks every window but its own: while one is open, the console becomes
    // one of its windows, so that SQL*Plus can still be answered and closed.
    if (!modal || modal == this || modal == m_owner || isAncestorOf(modal))
        return;
    detachFromOwner();
    const QRect placed = geometry();
    const bool wasShown = isVisible();
    setParent(modal, Qt::Window);
    if (wasShown)
        setGeometry(placed);
    m_owner = modal;
    modal->installEventFilter(this);
}

void ConsoleWindow::detachFromOwner()
{
    if (!m_owner)
        return;
    m_owner->removeEventFilter(this);
    m_owner = nullptr;
    const QRect placed = geometry();
    const bool wasShown = isVisible();
    setParent(nullptr, Qt::Window);
    setGeometry(placed);
    if (wasShown)
        show();
}

bool ConsoleWindow::eventFilter(QObject* watched, QEvent* event)
{
    // The dialog closes: the console stays, a window of its own again.
    if (watched == m_owner && event->type() == QEvent::Hide)
        detachFromOwner();
    return QWidget::eventFilter(watched, event);
}

} // namespace tavrel
