// Drives the real tavrel.exe through one run, as a user would, with the Win32 calls a user's
// input arrives by: picks a script in the file-open dialog, presses OK in the parameter dialog,
// waits for Notepad with the spool file and closes the windows again.
//
//   e2e-driver SCRIPT SPOOL_NAME ACK_FOLDER
//
// Before each step it prints "shot <name>" and waits for ACK_FOLDER\<name> to appear (the
// caller takes a screenshot meanwhile). Exit code 0 when every window came as expected.

#include <windows.h>

#include <cstdio>
#include <cstdlib>
#include <string>

namespace {

std::wstring g_ack;

[[noreturn]] void fail(const char* what)
{
    std::printf("fail %s\n", what);
    std::fflush(stdout);
    std::exit(1);
}

// Waits up to `seconds` for a top-level window whose title satisfies `match`.
template <class Match> HWND waitForWindow(Match match, int seconds)
{
    for (int i = 0; i < seconds * 10; ++i) {
        struct Search {
            Match* match;
            HWND found;
        } search{&match, nullptr};
        EnumWindows(
            [](HWND window, LPARAM param) -> BOOL {
                auto* s = reinterpret_cast<Search*>(param);
                wchar_t title[1024] = {};
                if (!IsWindowVisible(window) || !GetWindowTextW(window, title, 1024))
                    return TRUE;
                if ((*s->match)(std::wstring(title))) {
                    s->found = window;
                    return FALSE;
                }
                return TRUE;
            },
            reinterpret_cast<LPARAM>(&search));
        if (search.found)
            return search.found;
        Sleep(100);
    }
    return nullptr;
}

HWND waitForTitle(const std::wstring& title, int seconds)
{
    return waitForWindow([&](const std::wstring& t) { return t == title; }, seconds);
}

// Lets the caller take a screenshot of what is on the screen now.
void shot(const char* name)
{
    Sleep(1500); // the window drawn
    std::printf("shot %s\n", name);
    std::fflush(stdout);
    std::wstring ack = g_ack + L"\\";
    for (const char* c = name; *c; ++c)
        ack += static_cast<wchar_t>(*c);
    for (int i = 0; i < 600 && GetFileAttributesW(ack.c_str()) == INVALID_FILE_ATTRIBUTES; ++i)
        Sleep(100);
}

// A key pressed and released in the foreground window, as the keyboard gives it.
void pressKey(HWND window, WORD key)
{
    SetForegroundWindow(window);
    SetActiveWindow(window);
    Sleep(300);
    INPUT input[2] = {};
    input[0].type = input[1].type = INPUT_KEYBOARD;
    input[0].ki.wVk = input[1].ki.wVk = key;
    input[1].ki.dwFlags = KEYEVENTF_KEYUP;
    SendInput(2, input, sizeof(INPUT));
}

std::wstring widen(const char* text)
{
    const int n = MultiByteToWideChar(CP_ACP, 0, text, -1, nullptr, 0);
    std::wstring out(static_cast<std::size_t>(n), L'\0');
    MultiByteToWideChar(CP_ACP, 0, text, -1, out.data(), n);
    out.resize(static_cast<std::size_t>(n - 1));
    return out;
}

} // namespace

int main(int argc, char** argv)
{
    if (argc != 4) {
        std::fprintf(stderr, "usage: e2e-driver SCRIPT SPOOL_NAME ACK_FOLDER\n");
        return 2;
    }
    const std::wstring script = widen(argv[1]);
    const std::wstring spool = widen(argv[2]);
    g_ack = widen(argv[3]);

    HWND main = waitForTitle(L"SQL*Plus Tavrel", 60);
    if (!main)
        fail("no main window");
    shot("main-window");

    // "&SQL script" is the default button: Enter in the focused field presses it.
    pressKey(main, VK_RETURN);
    HWND open = waitForWindow(
        [](const std::wstring& t) { return t == L"Open" || t == L"Open File"; }, 30);
    if (!open)
        fail("no file-open dialog");
    shot("file-dialog");
    // The file name box of the system's dialog, then its Open button.
    HWND name = nullptr;
    EnumChildWindows(
        open,
        [](HWND child, LPARAM param) -> BOOL {
            wchar_t cls[64] = {};
            GetClassNameW(child, cls, 64);
            if (lstrcmpiW(cls, L"Edit") == 0 && IsWindowVisible(child)) {
                *reinterpret_cast<HWND*>(param) = child;
                return FALSE;
            }
            return TRUE;
        },
        reinterpret_cast<LPARAM>(&name));
    if (!name)
        fail("no file name box");
    SendMessageW(name, WM_SETTEXT, 0, reinterpret_cast<LPARAM>(script.c_str()));
    Sleep(300);
    SendMessageW(open, WM_COMMAND, MAKEWPARAM(IDOK, BN_CLICKED), 0);

    // The parameter dialog is captioned with the script's path; the focus is on "&OK".
    HWND dialog = waitForTitle(script, 30);
    if (!dialog)
        fail("no parameter dialog");
    shot("parameter-dialog");
    pressKey(dialog, VK_SPACE);

    // After the run, Notepad with the spool file, its name in the title.
    HWND notepad = waitForWindow(
        [&](const std::wstring& t) {
            return t.find(spool) != std::wstring::npos && t.find(L"Notepad") != std::wstring::npos;
        },
        60);
    if (!notepad)
        fail("no Notepad with the spool file");
    shot("notepad");
    PostMessageW(notepad, WM_CLOSE, 0, 0);
    Sleep(1000);
    PostMessageW(main, WM_CLOSE, 0, 0);
    std::printf("done\n");
    return 0;
}
