#include "app/console/ConsolePty.h"

#include <QElapsedTimer>
#include <QSocketNotifier>
#include <cerrno>
#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <string.h>
#include <sys/ioctl.h>
#include <system_error>
#include <termios.h>
#include <unistd.h>

#if defined(__linux__)
#include <pty.h>
#elif defined(__APPLE__)
#include <util.h>
#else
#include <libutil.h>
#endif

namespace tavrel {

namespace {

// Output is parsed in pieces of up to this size: the kernel hands a terminal's output over in
// reads of a few KiB, and each piece handed on costs a pass through the emulator's callers.
constexpr std::size_t kReadSize = 64 * 1024;
// One turn of the event loop reads at most this long, so that a program that writes without
// pause cannot starve the windows.
constexpr qint64 kReadBudgetNanoseconds = 8'000'000;

[[noreturn]] void throwSystemError(const char* what)
{
    throw std::system_error(errno, std::generic_category(), what);
}

void setFlags(int fd, int add)
{
    const int flags = ::fcntl(fd, F_GETFL);
    if (flags < 0 || ::fcntl(fd, F_SETFL, flags | add) < 0)
        throwSystemError("Cannot set up the terminal");
}

} // namespace

ConsolePty::ConsolePty(int rows, int columns, QObject* parent)
    : QObject(parent), m_buffer(std::make_unique<char[]>(kReadSize))
{
    winsize size{};
    size.ws_row = static_cast<unsigned short>(rows);
    size.ws_col = static_cast<unsigned short>(columns);
    if (::openpty(&m_master, &m_slave, nullptr, nullptr, &size) < 0)
        throwSystemError("Cannot open a terminal");
    // Neither side may leak into other children; the child gets the slave through dup2.
    ::fcntl(m_master, F_SETFD, FD_CLOEXEC);
    ::fcntl(m_slave, F_SETFD, FD_CLOEXEC);
    setFlags(m_master, O_NONBLOCK);

    // Return sends CR, which the terminal turns into a line end; UTF-8 input is edited whole.
    termios modes{};
    if (::tcgetattr(m_slave, &modes) == 0) {
        modes.c_iflag |= ICRNL;
#ifdef IUTF8
        modes.c_iflag |= IUTF8;
#endif
        modes.c_cc[VERASE] = 0x7f;
        ::tcsetattr(m_slave, TCSANOW, &modes);
    }

    m_readNotifier = new QSocketNotifier(m_master, QSocketNotifier::Read, this);
    connect(m_readNotifier, &QSocketNotifier::activated, this, &ConsolePty::readAvailable);
    m_writeNotifier = new QSocketNotifier(m_master, QSocketNotifier::Write, this);
    m_writeNotifier->setEnabled(false);
    connect(m_writeNotifier, &QSocketNotifier::activated, this, &ConsolePty::flushInput);
}

ConsolePty::~ConsolePty()
{
    close();
    closeChildTerminal();
}

void ConsolePty::closeChildTerminal()
{
    if (m_slave >= 0) {
        ::close(m_slave);
        m_slave = -1;
    }
}

void ConsolePty::setOutputHandler(std::function<void(const char*, std::size_t)> handler)
{
    m_output = std::move(handler);
}

ConsolePty::Batch ConsolePty::readBatch()
{
    std::size_t filled = 0;
    Batch result = Batch::Full;
    while (filled < kReadSize) {
        const ssize_t got = ::read(m_master, m_buffer.get() + filled, kReadSize - filled);
        if (got > 0) {
            filled += static_cast<std::size_t>(got);
            continue;
        }
        if (got < 0 && errno == EINTR)
            continue;
        // EIO: every program has closed the terminal. Nothing more comes until one opens it.
        result =
            got < 0 && (errno == EAGAIN || errno == EWOULDBLOCK) ? Batch::Empty : Batch::Closed;
        break;
    }
    if (filled > 0 && m_output)
        m_output(m_buffer.get(), filled);
    return result;
}

void ConsolePty::readAvailable()
{
    QElapsedTimer clock;
    clock.start();
    while (m_master >= 0) {
        const Batch batch = readBatch();
        if (batch == Batch::Closed && m_readNotifier)
            m_readNotifier->setEnabled(false);
        // After a full buffer the notifier calls again on the next turn if the time is up.
        if (batch != Batch::Full || clock.nsecsElapsed() > kReadBudgetNanoseconds)
            return;
    }
}

void ConsolePty::drain()
{
    while (m_master >= 0 && readBatch() == Batch::Full) {
    }
}

void ConsolePty::close()
{
    if (m_master < 0)
        return;
    delete m_readNotifier;
    m_readNotifier = nullptr;
    delete m_writeNotifier;
    m_writeNotifier = nullptr;
    wipeBytes(m_input.data(), static_cast<std::size_t>(m_input.size()));
    m_input.clear();
    ::close(m_master);
    m_master = -1;
}

void ConsolePty::write(const QByteArray& bytes)
{
    if (m_master < 0)
        return;
    m_input += bytes;
    flushInput();
}

void ConsolePty::writeSecret(std::string& secret)
{
    if (m_master < 0) {
        wipeBytes(secret.data(), secret.size());
        return;
    }
    // Written straight from the secret's own bytes where the terminal takes them; only a rest
    // it refuses is queued, and wiped once written.
    std::size_t done = 0;
    if (m_input.isEmpty()) {
        while (done < secret.size()) {
            const ssize_t put = ::write(m_master, secret.data() + done, secret.size() - done);
            if (put > 0)
                done += static_cast<std::size_t>(put);
            else if (!(put < 0 && errno == EINTR))
                break;
        }
    }
    if (done < secret.size()) {
        m_input.append(secret.data() + done, static_cast<qsizetype>(secret.size() - done));
        flushInput();
    }
    wipeBytes(secret.data(), secret.size());
    secret.clear();
}

void ConsolePty::flushInput()
{
    while (m_master >= 0 && !m_input.isEmpty()) {
        const ssize_t put =
            ::write(m_master, m_input.constData(), static_cast<size_t>(m_input.size()));
        if (put > 0) {
            wipeBytes(m_input.data(), static_cast<std::size_t>(put));
            m_input.remove(0, static_cast<qsizetype>(put));
            continue;
        }
        if (put < 0 && errno == EINTR)
            continue;
        break;
    }
    if (m_writeNotifier)
        m_writeNotifier->setEnabled(!m_input.isEmpty());
}

void ConsolePty::resize(int rows, int columns)
{
    if (m_master < 0)
        return;
    winsize size{};
    size.ws_row = static_cast<unsigned short>(rows);
    size.ws_col = static_cast<unsigned short>(columns);
    ::ioctl(m_master, TIOCSWINSZ, &size);
}

ConsoleInput ConsolePty::input() const
{
    // The master reports the terminal's modes as the program on the slave has set them.
    termios modes{};
    if (m_master < 0 || ::tcgetattr(m_master, &modes) != 0)
        return {};
    return {(modes.c_lflag & ECHO) != 0, (modes.c_lflag & ICANON) != 0};
}

bool ConsolePty::readsKeys() const
{
    termios modes{};
    if (m_master < 0 || ::tcgetattr(m_master, &modes) != 0)
        return false;
    return (modes.c_lflag & ICANON) == 0;
}

void attachChildTerminal(int slave) noexcept
{
    ::setsid();
    ::ioctl(slave, TIOCSCTTY, 0);
    for (int stream = 0; stream < 3; ++stream)
        ::dup2(slave, stream);
    if (slave > 2)
        ::close(slave);
    // A program started from a shell's background job would inherit SIGINT and SIGQUIT
    // ignored, and Ctrl+C would do nothing.
    struct sigaction defaults
    {
    };
    defaults.sa_handler = SIG_DFL;
    for (int signal :
         {SIGINT, SIGQUIT, SIGHUP, SIGTERM, SIGPIPE, SIGTSTP, SIGTTIN, SIGTTOU, SIGWINCH, SIGCHLD})
        ::sigaction(signal, &defaults, nullptr);
    sigset_t none;
    sigemptyset(&none);
    ::sigprocmask(SIG_SETMASK, &none, nullptr);
}

void signalSession(qint64 pid, int signal)
{
    if (pid <= 0)
        return;
    if (::kill(-static_cast<pid_t>(pid), signal) != 0)
        ::kill(static_cast<pid_t>(pid), signal);
}

} // namespace tavrel
