#pragma once

// A pseudo-terminal for one child program (ConsolePty_posix.cpp). The master side stays in this
// process and is read without blocking; the slave side becomes the child's controlling terminal
// and its standard streams.

#include "core/ConsolePrompt.h"

#include <QByteArray>
#include <QObject>
#include <functional>
#include <memory>
#include <string>

class QSocketNotifier;

namespace tavrel {

class ConsolePty : public QObject
{
public:
    // Throws std::system_error when the system has no terminal to give.
    ConsolePty(int rows, int columns, QObject* parent = nullptr);
    ~ConsolePty() override;
    ConsolePty(const ConsolePty&) = delete;
    ConsolePty& operator=(const ConsolePty&) = delete;

    // The slave's descriptor, for attachChildTerminal() in the child.
    int childTerminal() const { return m_slave; }
    // Once the child exists (or never will): only the child keeps the slave open, so that the
    // master learns when the last program on the terminal has closed it.
    void closeChildTerminal();

    // Everything the programs on the terminal write comes here, as it comes.
    void setOutputHandler(std::function<void(const char*, std::size_t)> handler);
    // Reads what is there now, without waiting.
    void drain();
    // Ends the master side: the programs still on the terminal get a hang-up.
    void close();

    // Bytes for the terminal's input, as keys would give them; queued when the terminal is full.
    void write(const QByteArray& bytes);
    // Bytes written that the terminal has not taken yet.
    qsizetype queuedInput() const { return m_input.size(); }
    // A secret for the input, the same way. What is wiped: the secret's own bytes, and the copy
    // of a rest the terminal did not take yet once it is written. What is not: the copies on the
    // way here (the password box's text and the store's answer, the dialog's values, the run's
    // command, as QString and std::string) are ordinary strings, freed but not wiped.
    void writeSecret(std::string& secret);

    // The terminal's size in cells; the foreground programs get SIGWINCH.
    void resize(int rows, int columns);
    // How the program on the slave reads its input now (ConsolePrompt.h says what it asks for).
    ConsoleInput input() const;
    // The program reads its input byte by byte, not in lines (the terminal is not canonical).
    bool readsKeys() const;

private:
    enum class Batch { Full, Empty, Closed };
    // Reads what the terminal has, as much as the buffer takes, and hands it on in one piece.
    Batch readBatch();
    void readAvailable();
    void flushInput();

    int m_master = -1;
    int m_slave = -1;
    QSocketNotifier* m_readNotifier = nullptr;
    QSocketNotifier* m_writeNotifier = nullptr;
    std::function<void(const char*, std::size_t)> m_output;
    QByteArray m_input; // bytes the terminal did not take yet
    std::unique_ptr<char[]> m_buffer;
};

// In the child between fork and exec, async-signal-safe: a session of its own, the terminal as
// its controlling terminal and as its standard input, output and error, and the signals a
// terminal program expects at their defaults.
void attachChildTerminal(int slave) noexcept;

// A signal for the child's whole session (its process group, as the child leads it).
void signalSession(qint64 pid, int signal);

} // namespace tavrel
