/*
 * Implements OwnConsole on the Win32 console API. The constructor opens CONIN$ and CONOUT$ as
 * inheritable handles, then checks once that both answer console queries; after that, a failing
 * query in the other methods gives an empty answer instead of throwing. input reads CONIN$'s mode
 * and screen reads characters back from CONOUT$'s buffer up to the cursor. type writes key events
 * into CONIN$ as if they were typed, then wipes its copies.
 */
#include "platform/OwnConsole.h"
#include "platform/WideText.h"

#include <algorithm>
#include <climits>
#include <system_error>
#include <windows.h>

namespace tavrel::win {

namespace {

[[noreturn]] void throwLastError(const char* what)
{
    // GetLastError is read before anything else can overwrite it; what names the step that failed.
    throw std::system_error(static_cast<int>(::GetLastError()), std::system_category(), what);
}

HANDLE openConsole(const wchar_t* name)
{
    // bInheritHandle is TRUE so that children started with these handles inherit them.
    SECURITY_ATTRIBUTES inherited{sizeof inherited, nullptr, TRUE};
    const HANDLE handle =
        ::CreateFileW(name, GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE,
                      &inherited, OPEN_EXISTING, 0, nullptr);
    if (handle == INVALID_HANDLE_VALUE)
        throwLastError(name[3] == L'I' ? "CONIN$" : "CONOUT$");
    return handle;
}

std::wstring trimmedRight(std::wstring line)
{
    // Only trailing spaces go; a blank row becomes empty.
    const std::size_t end = line.find_last_not_of(L' ');
    line.resize(end == std::wstring::npos ? 0 : end + 1);
    return line;
}

} // namespace

OwnConsole::OwnConsole()
{
    m_input = openConsole(L"CONIN$");
    try {
        // m_output stays null until its open succeeds, so the cleanup below closes only what was
        // opened.
        m_output = openConsole(L"CONOUT$");
        DWORD mode = 0;
        // Both queries fail unless the handles are real console handles; catching that here makes
        // construction the one place that throws.
        if (!::GetConsoleMode(m_input, &mode))
            throwLastError("GetConsoleMode");
        CONSOLE_SCREEN_BUFFER_INFO info{};
        if (!::GetConsoleScreenBufferInfo(m_output, &info))
            throwLastError("GetConsoleScreenBufferInfo");
    } catch (...) {
        ::CloseHandle(m_input);
        if (m_output)
            ::CloseHandle(m_output);
        throw;
    }
}

OwnConsole::~OwnConsole()
{
    ::CloseHandle(m_input);
    ::CloseHandle(m_output);
}

ConsoleInput OwnConsole::input() const
{
    DWORD mode = 0;
    if (!::GetConsoleMode(m_input, &mode))
        return {};
    // A failed query above gives a default ConsoleInput; otherwise its two flags come from
    // ENABLE_ECHO_INPUT and ENABLE_LINE_INPUT, in that order.
    return {(mode & ENABLE_ECHO_INPUT) != 0, (mode & ENABLE_LINE_INPUT) != 0};
}

OwnConsole::Screen OwnConsole::screen(std::size_t mostLines) const
{
    Screen screen;
    CONSOLE_SCREEN_BUFFER_INFO info{};
    if (mostLines == 0 || !::GetConsoleScreenBufferInfo(m_output, &info))
        return screen;
    const int width = info.dwSize.X;
    const int cursorRow = info.dwCursorPosition.Y;
    // Rows from first to cursorRow inclusive: a cursor on row 40 with mostLines 10 gives rows 31
    // to 40, and cursor row 3 gives rows 0 to 3. The SHRT_MAX clamp keeps the int cast from
    // overflowing.
    const int first = std::max(0, cursorRow + 1 -
                                      static_cast<int>(std::min<std::size_t>(
                                          mostLines, static_cast<std::size_t>(SHRT_MAX))));
    std::wstring row(static_cast<std::size_t>(width), L' ');
    for (int y = first; y <= cursorRow; ++y) {
        DWORD read = 0;
        // A failed read counts as an empty row, so there is still one line per row.
        if (!::ReadConsoleOutputCharacterW(m_output, row.data(), static_cast<DWORD>(width),
                                           COORD{0, static_cast<SHORT>(y)}, &read))
            read = 0;
        const std::wstring line(row.data(), read);
        if (y == cursorRow)
            screen.beforeCursor =
                narrow(line.substr(0, static_cast<std::size_t>(info.dwCursorPosition.X)));
        screen.lines.push_back(narrow(trimmedRight(line)));
    }
    return screen;
}

void OwnConsole::type(std::string_view text) const
{
    // Each UTF-16 unit becomes a press and a release, so a character outside the BMP goes as its
    // two surrogates.
    std::wstring keys = widen(text);
    std::vector<INPUT_RECORD> records;
    records.reserve(keys.size() * 2);
    for (const wchar_t c : keys) {
        INPUT_RECORD record{};
        record.EventType = KEY_EVENT;
        record.Event.KeyEvent.wRepeatCount = 1;
        record.Event.KeyEvent.uChar.UnicodeChar = c;
        // Only Return gets a virtual key and scan code; other characters carry just their Unicode
        // value.
        if (c == L'\r') {
            record.Event.KeyEvent.wVirtualKeyCode = VK_RETURN;
            record.Event.KeyEvent.wVirtualScanCode =
                static_cast<WORD>(::MapVirtualKeyW(VK_RETURN, MAPVK_VK_TO_VSC));
        }
        record.Event.KeyEvent.bKeyDown = TRUE;
        records.push_back(record);
        record.Event.KeyEvent.bKeyDown = FALSE;
        records.push_back(record);
    }
    DWORD written = 0;
    // One call writes every record, so the keys arrive together and in order.
    if (!records.empty())
        ::WriteConsoleInputW(m_input, records.data(), static_cast<DWORD>(records.size()), &written);
    // The keys may be a password: no copy stays behind.
    wipeBytes(records.data(), records.size() * sizeof(INPUT_RECORD));
    wipeBytes(keys.data(), keys.size() * sizeof(wchar_t));
}

void OwnConsole::setTitle(std::string_view title) const
{
    ::SetConsoleTitleW(widen(title).c_str());
}

} // namespace tavrel::win
