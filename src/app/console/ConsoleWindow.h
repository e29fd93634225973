#pragma once

// The console window: where a child program started by ExecAndWait runs on POSIX, on a
// pseudo-terminal of its own, as SQL*Plus gets a console window of its own on Windows. One
// window serves every run; earlier runs stay above in its scrollback.

#include "core/ConsolePrompt.h"
#include "platform/TextEncoding.h"

#include <QList>
#include <QPointer>
#include <QProcess>
#include <QTimer>
#include <QWidget>
#include <memory>
#include <optional>
#include <string>

namespace tavrel {

class ConsolePty;
class ScriptEndedBar;
class TerminalView;

// One child on the console, from before its start until it has ended. Owned by its QProcess.
class ConsoleRun : public QObject
{
public:
    // Seconds from the hang-up to SIGKILL, for a program that does not end on SIGHUP.
    static constexpr int kKillSeconds = 3;

    // title names the run in the window; typedPassword, when not empty, is typed with Return at
    // the child's own password prompt, at most once, and never shown.
    // commandPrompt, when not empty, is the child's prompt for commands: when the child waits
    // there, the console says that the script has ended (ConsoleWindow::showScriptEnded).
    // encoding, when set and not UTF-8, is the character set the child reads and writes.
    ConsoleRun(QProcess& process, const QString& title, const std::string& typedPassword,
               const QString& commandPrompt = {},
               const std::optional<TextEncoding>& encoding = std::nullopt);
    ~ConsoleRun() override;

    // The slave side of the terminal, for the child's set-up between fork and exec.
    int childTerminal() const;
    bool isRunning() const { return m_running; }
    // Whether hangUp() ended a child still running: the user ended the run.
    bool wasHungUp() const { return m_hungUp; }
    const QString& programName() const { return m_programName; }

    void type(const QByteArray& bytes);
    void resize(int rows, int columns);
    // What a closing terminal does: SIGHUP to the child's session; SIGKILL if still running
    // kKillSeconds later.
    void hangUp();

private:
    void started();
    void failed(QProcess::ProcessError error);
    void finished(int exitCode, QProcess::ExitStatus status);
    void typePasswordIfAsked();
    void endPassword();
    void checkCommandPrompt();

    QProcess& m_process;
    std::unique_ptr<ConsolePty> m_pty;
    QString m_programName;
    std::unique_ptr<LogonPassword> m_password; // typed at the child's password prompt
    QTimer m_passwordCheck;
    QString m_commandPrompt;
    std::optional<TextEncoding> m_encoding; // not UTF-8
    QTimer m_quiet; // runs out when the child has written nothing for a moment
    QTimer m_kill;
    bool m_running = false;
    bool m_ended = false;
    bool m_hungUp = false;
};

class ConsoleWindow : public QWidget
{
public:
    // The one console window, made on first use.
    static ConsoleWindow& instance();
    // Whether the console window exists yet, without making it.
    static ConsoleWindow* existing();

    TerminalView* view() const { return m_view; }

    // A run begins: the window shows, titled after the run, with a line naming it and the time.
    void beginRun(ConsoleRun* run, const QString& title);
    // The run has ended, and how.
    void endRun(ConsoleRun* run, const QString& how);
    // The runs whose child still runs.
    const QList<ConsoleRun*>& runs() const { return m_runs; }
    // Whether the children still running may be ended: true when none runs, else the user's
    // answer to "... is still running. End it and close the console?".
    bool confirmEndingRuns() const;
    // Ends them as a closing terminal does (ConsoleRun::hangUp).
    void endRuns();
    // The run's child waits at its command prompt with the script done, or no longer: a bar
    // above the terminal says so and offers to end SQL*Plus, or ends it by itself when the
    // user chose so.
    void showScriptEnded(ConsoleRun* run);
    void hideScriptEnded(ConsoleRun* run);

protected:
    void closeEvent(QCloseEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    ConsoleWindow();
    void keepUsableBeside(QWidget* modal);
    void detachFromOwner();

    TerminalView* m_view = nullptr;
    ScriptEndedBar* m_scriptEnded = nullptr;
    ConsoleRun* m_waiting = nullptr; // the run the bar is about
    QList<ConsoleRun*> m_runs;
    QPointer<QWidget> m_owner;
};

} // namespace tavrel
