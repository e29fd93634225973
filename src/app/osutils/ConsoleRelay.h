#pragma once

// Windows only: one child run on the console of Tavrel's console relay (tavrel-console-relay.exe,
// which says what it tells and takes), from before its start until its end. It types the
// logon's password at the child's password prompt, keeps what the console showed last, and
// shows the bar that says a script has ended while SQL*Plus waits at its command prompt. Owned
// by the relay's QProcess.

#include "app/base/ChildEnd.h"
#include "core/ConsolePrompt.h"
#include "platform/TextEncoding.h"

#include <QByteArray>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <QTimer>
#include <memory>
#include <optional>
#include <string>
#include <vector>

class QProcess;
class QWidget;

namespace tavrel {

struct ChildCommand;

// The relay beside the program: Tavrel's own, never one from the search path.
QString relayProgram();
// Whether a child runs on the relay's console: it has a password to be typed or a command
// prompt to be watched (SQL*Plus); other children (Notepad) are started as they are.
bool watchesConsole(const ChildCommand& command);

class ConsoleRelay : public QObject
{
public:
    ConsoleRelay(QProcess& process, const ChildCommand& command);
    ~ConsoleRelay() override;
    ConsoleRelay(const ConsoleRelay&) = delete;
    ConsoleRelay& operator=(const ConsoleRelay&) = delete;

    // The pipe end the relay reads Tavrel's commands from, for its start.
    void* relayInput() const { return m_relayInput; }
    // After the wait: what the relay said of the start and the end.
    void complete(ChildEnd& end, QString& startError);

private:
    void readReports();
    void takeLine(const QByteArray& line);
    void takeScreen();
    void type(const std::string& utf8);
    void checkCommandPrompt();
    void showScriptEnded();
    void hideScriptEnded();
    void closeRelayInput();

    QProcess& m_process;
    QString m_title;
    QString m_commandPrompt;
    std::optional<TextEncoding> m_encoding; // the password's bytes, when not UTF-8
    std::unique_ptr<LogonPassword> m_password;
    void* m_toRelay = nullptr;
    void* m_relayInput = nullptr;

    QByteArray m_unread;       // the start of a line still to come
    int m_screenLinesDue = -1; // lines of the screen report being read, -1 outside one
    ConsoleInput m_reportInput;
    std::vector<std::string> m_reportLines;
    // The last screen the relay reported.
    ConsoleInput m_input;
    std::vector<std::string> m_lines;
    std::string m_beforeCursor;

    QString m_unreadable;
    QString m_cannotStart;
    bool m_started = false;
    QTimer m_quiet;
    QPointer<QWidget> m_scriptEnded;
};

} // namespace tavrel
