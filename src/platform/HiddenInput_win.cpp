/*
 * Reads a secret line from the Windows console with echo off. EchoOff saves standard input's
 * console mode in globals because restoreAndEnd takes no other context. restoreAndEnd is
 * registered for Ctrl-C, Ctrl-Break and a closing console, and puts that mode back before the
 * program ends. readHiddenLine keeps an EchoOff only around the read, so the mode is back before
 * the closing newline, and returns the UTF-16 line as UTF-8.
 */
#include "platform/HiddenInput.h"
#include "platform/WideText.h"

#include <windows.h>

namespace tavrel {

namespace {

HANDLE g_input = INVALID_HANDLE_VALUE;
DWORD g_saved = 0;

// Ctrl-C, Ctrl-Break or a closing console end the program: the console's mode first.
BOOL WINAPI restoreAndEnd(DWORD)
{
    ::SetConsoleMode(g_input, g_saved);
    return FALSE; // the next handler, in the end the system's, ends the program
}

// Echo off while it lives, on the console of standard input.
class EchoOff
{
public:
    EchoOff()
    {
        g_input = ::GetStdHandle(STD_INPUT_HANDLE);
        // Not a console: m_active stays false, so no handler is registered and the destructor
        // changes nothing.
        if (!::GetConsoleMode(g_input, &g_saved))
            return;
        m_active = true;
        ::SetConsoleCtrlHandler(restoreAndEnd, TRUE);
        ::SetConsoleMode(g_input, (g_saved | ENABLE_LINE_INPUT | ENABLE_PROCESSED_INPUT) &
                                      ~static_cast<DWORD>(ENABLE_ECHO_INPUT));
    }
    ~EchoOff()
    {
        if (!m_active)
            return;
        ::SetConsoleMode(g_input, g_saved);
        ::SetConsoleCtrlHandler(restoreAndEnd, FALSE);
    }
    EchoOff(const EchoOff&) = delete;
    EchoOff& operator=(const EchoOff&) = delete;

private:
    bool m_active = false;
};

void writeError(std::string_view text)
{
    const std::wstring wide = win::widen(text);
    HANDLE error = ::GetStdHandle(STD_ERROR_HANDLE);
    DWORD written = 0;
    // WriteConsoleW fails when standard error is no console, such as a redirected file; the UTF-8
    // bytes are then written as they are.
    if (!::WriteConsoleW(error, wide.data(), static_cast<DWORD>(wide.size()), &written, nullptr))
        ::WriteFile(error, text.data(), static_cast<DWORD>(text.size()), &written, nullptr);
}

} // namespace

bool inputIsTerminal()
{
    DWORD mode = 0;
    return ::GetConsoleMode(::GetStdHandle(STD_INPUT_HANDLE), &mode) != 0;
}

std::optional<std::string> readHiddenLine(std::string_view prompt)
{
    std::wstring line;
    bool ended = false;
    {
        EchoOff echoOff;
        writeError(prompt);
        while (true) {
            wchar_t c = 0;
            DWORD got = 0;
            if (!::ReadConsoleW(g_input, &c, 1, &got, nullptr) || got == 0) {
                ended = true;
                break;
            }
            if (c == L'\n')
                break;
            // A '\r' is dropped wherever it comes, not only before the '\n', so "ab\r\n" gives
            // "ab".
            if (c != L'\r')
                line += c;
        }
    }
    writeError("\n");
    if (ended && line.empty())
        return std::nullopt;
    return win::narrow(line);
}

} // namespace tavrel
