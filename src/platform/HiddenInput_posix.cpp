#include "platform/HiddenInput.h"

#include <array>
#include <cerrno>
#include <csignal>
#include <termios.h>
#include <unistd.h>

namespace tavrel {

namespace {

// The signals that end a program at a prompt; a handler puts the terminal back first.
constexpr std::array<int, 4> kEndingSignals{SIGINT, SIGQUIT, SIGTERM, SIGHUP};

termios g_saved{};

extern "C" void restoreAndEnd(int signal)
{
    ::tcsetattr(STDIN_FILENO, TCSANOW, &g_saved);
    const char newline = '\n';
    [[maybe_unused]] const ssize_t written = ::write(STDERR_FILENO, &newline, 1);
    // The signal's own end, now that the terminal is as it was: delivered on return.
    ::signal(signal, SIG_DFL);
    ::raise(signal);
}

// Echo off while it lives; the signals that would end the program with echo still off put it
// back first.
class EchoOff
{
public:
    EchoOff()
    {
        if (::tcgetattr(STDIN_FILENO, &g_saved) != 0)
            return;
        m_active = true;
        for (std::size_t i = 0; i < kEndingSignals.size(); ++i) {
            struct sigaction handler
            {
            };
            handler.sa_handler = restoreAndEnd;
            sigemptyset(&handler.sa_mask);
            ::sigaction(kEndingSignals[i], nullptr, &m_previous[i]);
            // A signal the program ignores stays ignored.
            if (m_previous[i].sa_handler != SIG_IGN)
                ::sigaction(kEndingSignals[i], &handler, nullptr);
        }
        termios hidden = g_saved;
        hidden.c_lflag &= ~static_cast<tcflag_t>(ECHO | ECHOE | ECHOK | ECHONL);
        hidden.c_lflag |= ICANON;
        // Typed ahead of the prompt, already shown: dropped, not taken as the secret.
        ::tcsetattr(STDIN_FILENO, TCSAFLUSH, &hidden);
    }
    ~EchoOff()
    {
        if (!m_active)
            return;
        ::tcsetattr(STDIN_FILENO, TCSANOW, &g_saved);
        for (std::size_t i = 0; i < kEndingSignals.size(); ++i)
            ::sigaction(kEndingSignals[i], &m_previous[i], nullptr);
    }
    EchoOff(const EchoOff&) = delete;
    EchoOff& operator=(const EchoOff&) = delete;

private:
    bool m_active = false;
    std::array<struct sigaction, kEndingSignals.size()> m_previous{};
};

void writeAll(std::string_view text)
{
    while (!text.empty()) {
        const ssize_t put = ::write(STDERR_FILENO, text.data(), text.size());
        if (put < 0 && errno == EINTR)
            continue;
        if (put <= 0)
            return;
        text.remove_prefix(static_cast<std::size_t>(put));
    }
}

} // namespace

bool inputIsTerminal()
{
    return ::isatty(STDIN_FILENO) == 1;
}

std::optional<std::string> readHiddenLine(std::string_view prompt)
{
    std::string line;
    bool ended = false;
    {
        EchoOff echoOff;
        writeAll(prompt);
        while (true) {
            char c = 0;
            const ssize_t got = ::read(STDIN_FILENO, &c, 1);
            if (got < 0 && errno == EINTR)
                continue;
            if (got <= 0) {
                ended = true;
                break;
            }
            if (c == '\n')
                break;
            line += c;
        }
    }
    writeAll("\n");
    if (ended && line.empty())
        return std::nullopt;
    if (!line.empty() && line.back() == '\r')
        line.pop_back();
    return line;
}

} // namespace tavrel
