// Windows only: runs SQL*Plus on a console of its own and tells Tavrel what that console shows
// and how SQL*Plus reads it, so that Tavrel can type the logon's password at SQL*Plus's prompt
// instead of putting it on SQL*Plus's command line, keep SQL*Plus's last words, and see when
// SQL*Plus waits at its command prompt. Tavrel starts it with a new console and pipes for its
// standard input and output:
//
//   tavrel-console-relay.exe "C:\...\sqlplus.exe" WORDS...
//
// Everything after its own program's name is the child's command line, as it stands. SQL*Plus
// shares the relay's console; the relay ends with SQL*Plus's exit code.
//
// From Tavrel, on standard input, one line each:
//   the console's title (UTF-8), first;
//   "type HEX"  the UTF-8 bytes in hexadecimal, typed as keys ("\r": Return); the line is wiped
//               once typed, as it may be a password.
// To Tavrel, on standard output, one line each (UTF-8):
//   "unreadable REASON"    the console cannot be read or written: nothing was started
//   "cannot-start REASON"  the child could not be started
//   "started"
//   "screen ECHO LINES N"  how the child reads its input (echo on, whole lines: 0 or 1), then N
//                          lines "|TEXT" (the screen's lines up to the cursor's) and one
//                          "cursor |TEXT" (what stands before the cursor); sent when it changed
//   "ended CODE"           the child's exit code, after the last screen

#include "core/ConsolePrompt.h"
#include "platform/OwnConsole.h"
#include "platform/WideText.h"

#include <atomic>
#include <cstdio>
#include <mutex>
#include <optional>
#include <string>
#include <system_error>
#include <thread>
#include <windows.h>

namespace {

// As many lines as the failed-end box and the prompt checks need, with room to spare.
constexpr std::size_t kScreenLines = 50;
constexpr DWORD kLookMilliseconds = 50;

HANDLE g_toTavrel = INVALID_HANDLE_VALUE;
std::mutex g_sending;

void send(const std::string& text)
{
    const std::lock_guard lock(g_sending);
    DWORD written = 0;
    ::WriteFile(g_toTavrel, text.data(), static_cast<DWORD>(text.size()), &written, nullptr);
}

// Ctrl+C and Ctrl+Break are SQL*Plus's to answer; the relay stays to report its end.
BOOL WINAPI keepRunning(DWORD event)
{
    return event == CTRL_C_EVENT || event == CTRL_BREAK_EVENT;
}

// One line from Tavrel, without its line end; nothing once the pipe has ended.
std::optional<std::string> readLine(HANDLE from)
{
    std::string line;
    while (true) {
        char c = 0;
        DWORD got = 0;
        if (!::ReadFile(from, &c, 1, &got, nullptr) || got == 0) {
            if (line.empty())
                return std::nullopt;
            return line;
        }
        if (c == '\n')
            return line;
        if (c != '\r')
            line += c;
    }
}

int hexDigit(char c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return -1;
}

// Tavrel's commands until its pipe ends.
void takeCommands(HANDLE from, const tavrel::win::OwnConsole& console)
{
    while (std::optional<std::string> line = readLine(from)) {
        if (line->starts_with("type ")) {
            std::string keys;
            keys.reserve(line->size() / 2);
            for (std::size_t i = 5; i + 1 < line->size(); i += 2) {
                const int high = hexDigit((*line)[i]), low = hexDigit((*line)[i + 1]);
                if (high < 0 || low < 0)
                    break;
                keys += static_cast<char>(high * 16 + low);
            }
            console.type(keys);
            tavrel::wipeBytes(keys.data(), keys.size());
        }
        tavrel::wipeBytes(line->data(), line->size());
    }
}

std::string screenReport(const tavrel::ConsoleInput& input,
                         const tavrel::win::OwnConsole::Screen& screen)
{
    std::string report = "screen " + std::to_string(input.echo ? 1 : 0) + " " +
                         std::to_string(input.wholeLines ? 1 : 0) + " " +
                         std::to_string(screen.lines.size()) + "\n";
    for (const std::string& line : screen.lines)
        report += "|" + line + "\n";
    return report + "cursor |" + screen.beforeCursor + "\n";
}

// The command line after the relay's own program name, which Tavrel writes in double quotes.
std::wstring childCommandLine()
{
    std::wstring line = ::GetCommandLineW();
    std::size_t at = 0;
    if (!line.empty() && line[0] == L'"') {
        at = line.find(L'"', 1);
        at = at == std::wstring::npos ? line.size() : at + 1;
    } else {
        at = line.find_first_of(L" \t");
        if (at == std::wstring::npos)
            at = line.size();
    }
    at = line.find_first_not_of(L" \t", at);
    return at == std::wstring::npos ? std::wstring() : line.substr(at);
}

} // namespace

int main()
{
    // The pipes to Tavrel are the relay's own: the child gets the console instead.
    const HANDLE fromTavrel = ::GetStdHandle(STD_INPUT_HANDLE);
    g_toTavrel = ::GetStdHandle(STD_OUTPUT_HANDLE);
    ::SetHandleInformation(fromTavrel, HANDLE_FLAG_INHERIT, 0);
    ::SetHandleInformation(g_toTavrel, HANDLE_FLAG_INHERIT, 0);
    ::SetHandleInformation(::GetStdHandle(STD_ERROR_HANDLE), HANDLE_FLAG_INHERIT, 0);
    ::SetConsoleCtrlHandler(keepRunning, TRUE);

    std::optional<tavrel::win::OwnConsole> console;
    try {
        console.emplace();
    } catch (const std::system_error& error) {
        send("unreadable " + std::string(error.what()) + ": " +
             tavrel::win::systemMessage(static_cast<unsigned long>(error.code().value())) + "\n");
        return 2;
    }
    if (const std::optional<std::string> title = readLine(fromTavrel))
        console->setTitle(*title);

    std::wstring commandLine = childCommandLine();
    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    startup.dwFlags = STARTF_USESTDHANDLES;
    startup.hStdInput = console->inputHandle();
    startup.hStdOutput = console->outputHandle();
    startup.hStdError = console->outputHandle();
    PROCESS_INFORMATION child{};
    // Only the console's handles are inheritable here.
    if (!::CreateProcessW(nullptr, commandLine.data(), nullptr, nullptr, TRUE,
                          CREATE_DEFAULT_ERROR_MODE, nullptr, nullptr, &startup, &child)) {
        send("cannot-start " + tavrel::win::systemMessage(::GetLastError()) + "\n");
        return 2;
    }
    ::CloseHandle(child.hThread);
    send("started\n");

    std::thread commands(takeCommands, fromTavrel, std::cref(*console));
    commands.detach(); // ends with the process; a pipe read cannot be interrupted portably

    std::string last;
    bool ended = false;
    while (!ended) {
        ended = ::WaitForSingleObject(child.hProcess, kLookMilliseconds) == WAIT_OBJECT_0;
        const std::string report = screenReport(console->input(), console->screen(kScreenLines));
        if (report != last) {
            send(report);
            last = report;
        }
    }
    DWORD code = 0;
    ::GetExitCodeProcess(child.hProcess, &code);
    ::CloseHandle(child.hProcess);
    send("ended " + std::to_string(code) + "\n");
    ::FlushFileBuffers(g_toTavrel);
    return static_cast<int>(code);
}
