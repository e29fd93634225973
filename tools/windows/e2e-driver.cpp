// Drives the real tavrel.exe through one run, as a user would, with the Win32 calls a user's
// input arrives by: picks a script in the file-open dialog, presses OK in the parameter dialog,
// waits for Notepad with the spool file, opens the file-open dialog again and takes what it
// offers (the same script), and closes the windows again. It starts tavrel.exe
// itself, so that both are on the same desktop (Wine's virtual desktop under Xvfb).
//
//   e2e-driver TAVREL_EXE SCRIPT SPOOL_NAME WORK_FOLDER [SCENARIO]
//
// SCENARIO, when given, runs another course instead (the caller sets the stand-in's environment):
//   typed   types the password "Pä" in the main window and the value "Köln" for &1, then as
//           above up to Notepad, and closes the main window;
//   failed  a run whose SQL*Plus ends with exit code 3: the box "SQL*Plus ended with exit code
//           3." comes, before any Notepad; after it, Notepad with the spool file;
//   close   a SQL*Plus that runs until it is ended: the main window is closed meanwhile and stays
//           until the driver ends SQL*Plus; then tavrel.exe ends;
//   logon-failed  a SQL*Plus that refuses the logon (ORA-01017) and ends with exit code 1: the
//           box says so with SQL*Plus's error line, then the box about the spool file that the
//           run did not write;
//   ended   a SQL*Plus that waits at its "SQL> " prompt after the script: its console is titled
//           with the script's name and the logon, the bar "The script has ended" comes in a
//           window of its own, and its "Exit SQL*Plus" ends SQL*Plus; then Notepad as above.
//
//   e2e-driver --credential NAME [TEXT]
//
// reads the generic credential NAME from the Credential Manager and prints its bytes (exit code 1
// when there is none), or stores TEXT under it as QtKeychain stores a password: UTF-8 bytes.
//
//   e2e-driver --resources PROGRAM
//
// prints what PROGRAM carries for Windows' shell: "version <ProductVersion>", "icons <number of
// icon groups>" and its manifest's text (exit code 1 when it cannot be read).
//
// It logs to WORK_FOLDER\driver.log; before each step it logs "shot <name>" and waits for
// WORK_FOLDER\<name> to appear (the caller takes a screenshot meanwhile). Its last line is
// "done" when every window came as expected and tavrel.exe ended, else "fail <what>".

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <windows.h>
// After windows.h, whose types they use.
#include <tlhelp32.h>
#include <wincred.h>

namespace {

std::wstring g_work;
FILE* g_log = nullptr;

void log(const char* format, const char* text)
{
    std::fprintf(g_log, format, text);
    std::fputc('\n', g_log);
    std::fflush(g_log);
}

void logWindows();

[[noreturn]] void fail(const char* what)
{
    logWindows();
    log("fail %s", what);
    std::exit(1);
}

// Waits up to `seconds` for a top-level window whose title satisfies `match`.
template <class Match> HWND waitForWindow(Match match, int seconds)
{
    for (int i = 0; i < std::max(seconds * 10, 1); ++i) {
        struct Search
        {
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
    log("shot %s", name);
    std::wstring ack = g_work + L"\\";
    for (const char* c = name; *c; ++c)
        ack += static_cast<wchar_t>(*c);
    for (int i = 0; i < 600 && GetFileAttributesW(ack.c_str()) == INVALID_FILE_ATTRIBUTES; ++i)
        Sleep(100);
}

// A click of the left mouse button at a point of a window's client area, as the mouse gives it.
void click(HWND window, int x, int y)
{
    SetForegroundWindow(window);
    Sleep(500);
    POINT point{x, y};
    ClientToScreen(window, &point);
    const int width = GetSystemMetrics(SM_CXSCREEN), height = GetSystemMetrics(SM_CYSCREEN);
    INPUT input[3] = {};
    for (INPUT& one : input) {
        one.type = INPUT_MOUSE;
        one.mi.dx = static_cast<LONG>((point.x * 65535 + width / 2) / (width - 1));
        one.mi.dy = static_cast<LONG>((point.y * 65535 + height / 2) / (height - 1));
        one.mi.dwFlags = MOUSEEVENTF_ABSOLUTE | MOUSEEVENTF_MOVE;
    }
    input[1].mi.dwFlags |= MOUSEEVENTF_LEFTDOWN;
    input[2].mi.dwFlags |= MOUSEEVENTF_LEFTUP;
    SendInput(1, &input[0], sizeof(INPUT));
    Sleep(200);
    SendInput(1, &input[1], sizeof(INPUT));
    Sleep(100);
    SendInput(1, &input[2], sizeof(INPUT));
}

// ASCII for the log; other characters as "?".
std::string narrow(const std::wstring& text)
{
    std::string out;
    for (wchar_t c : text)
        out += c < 128 ? static_cast<char>(c) : '?';
    return out;
}

// The visible top-level windows, for the log of a failed step.
void logWindows()
{
    waitForWindow(
        [](const std::wstring& title) {
            log("window \"%s\"", narrow(title).c_str());
            return false;
        },
        0);
}

// Presses "&SQL script" and returns the system's file-open dialog (class "#32770"; Wine's gives
// it no title), or null. A click that comes while the window is still busy is lost: it is
// clicked again after a while.
HWND openFileDialog(HWND main)
{
    HWND open = nullptr;
    for (int i = 0; i < 1200 && !open; ++i) {
        if (i % 150 == 0)
            click(main, 152 + 112, 112 + 12); // "&SQL script", at 152, 112, 225 x 25
        EnumWindows(
            [](HWND window, LPARAM param) -> BOOL {
                wchar_t cls[64] = {};
                GetClassNameW(window, cls, 64);
                if (IsWindowVisible(window) && lstrcmpW(cls, L"#32770") == 0) {
                    *reinterpret_cast<HWND*>(param) = window;
                    return FALSE;
                }
                return TRUE;
            },
            reinterpret_cast<LPARAM>(&open));
        if (!open)
            Sleep(100);
    }
    return open;
}

// The file name box of the system's dialog.
HWND fileNameBox(HWND open)
{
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
    return name;
}

// Replaces what the focused box of the window holds with the text, by the messages a keyboard's
// keys come as (End, Backspace, then each character), posted to the window.
void typeText(HWND window, const std::wstring& text)
{
    const auto key = [window](WPARAM vk) {
        PostMessageW(window, WM_KEYDOWN, vk, 1);
        PostMessageW(window, WM_KEYUP, vk, 1 | (3u << 30));
        Sleep(50);
    };
    key(VK_END);
    for (int i = 0; i < 40; ++i)
        key(VK_BACK);
    for (wchar_t c : text) {
        PostMessageW(window, WM_CHAR, c, 1);
        Sleep(50);
    }
    Sleep(500);
}

// Ctrl+C in a Qt message box puts its caption, text and buttons on the clipboard. The Ctrl key
// is set down in the keyboard state that the driver shares with the box's thread for the while.
std::wstring copiedBoxText(HWND box)
{
    if (OpenClipboard(nullptr)) {
        EmptyClipboard();
        CloseClipboard();
    }
    const DWORD boxThread = GetWindowThreadProcessId(box, nullptr);
    const DWORD own = GetCurrentThreadId();
    if (AttachThreadInput(own, boxThread, TRUE)) {
        BYTE state[256] = {};
        GetKeyboardState(state);
        state[VK_CONTROL] = 0x80;
        SetKeyboardState(state);
        PostMessageW(box, WM_KEYDOWN, 'C', 1);
        PostMessageW(box, WM_KEYUP, 'C', 1 | (3u << 30));
        Sleep(1000);
        state[VK_CONTROL] = 0;
        SetKeyboardState(state);
        AttachThreadInput(own, boxThread, FALSE);
    }
    std::wstring text;
    if (OpenClipboard(nullptr)) {
        if (HANDLE data = GetClipboardData(CF_UNICODETEXT)) {
            if (const auto* chars = static_cast<const wchar_t*>(GlobalLock(data))) {
                text = chars;
                GlobalUnlock(data);
            }
        }
        CloseClipboard();
    }
    return text;
}

// The first process of this executable name, opened to be ended; null when none runs.
HANDLE findProcess(const wchar_t* name)
{
    HANDLE found = nullptr;
    const HANDLE all = CreateToolhelp32Snapshot(TH32CS_SNAPPROCESS, 0);
    if (all == INVALID_HANDLE_VALUE)
        return nullptr;
    PROCESSENTRY32W entry = {};
    entry.dwSize = sizeof entry;
    for (BOOL more = Process32FirstW(all, &entry); more && !found;
         more = Process32NextW(all, &entry)) {
        if (lstrcmpiW(entry.szExeFile, name) == 0)
            found = OpenProcess(PROCESS_TERMINATE | SYNCHRONIZE, FALSE, entry.th32ProcessID);
    }
    CloseHandle(all);
    return found;
}

bool isNotepadWith(const std::wstring& title, const std::wstring& spool)
{
    return title.find(spool) != std::wstring::npos && title.find(L"Notepad") != std::wstring::npos;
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

int credential(int argc, char** argv)
{
    const std::wstring name = widen(argv[2]);
    if (argc == 4) {
        CREDENTIALW entry = {};
        entry.Type = CRED_TYPE_GENERIC;
        entry.TargetName = const_cast<wchar_t*>(name.c_str());
        entry.CredentialBlobSize = static_cast<DWORD>(std::strlen(argv[3]));
        entry.CredentialBlob = reinterpret_cast<BYTE*>(argv[3]);
        entry.Persist = CRED_PERSIST_ENTERPRISE;
        return CredWriteW(&entry, 0) ? 0 : 2;
    }
    PCREDENTIALW entry = nullptr;
    if (!CredReadW(name.c_str(), CRED_TYPE_GENERIC, 0, &entry))
        return 1;
    std::fwrite(entry->CredentialBlob, 1, entry->CredentialBlobSize, stdout);
    CredFree(entry);
    return 0;
}

int resources(const char* program)
{
    const std::wstring path = widen(program);
    DWORD ignored = 0;
    const DWORD size = GetFileVersionInfoSizeW(path.c_str(), &ignored);
    std::string block(size, '\0');
    if (size && GetFileVersionInfoW(path.c_str(), 0, size, block.data())) {
        wchar_t* version = nullptr;
        UINT length = 0;
        if (VerQueryValueW(block.data(), L"\\StringFileInfo\\040904B0\\ProductVersion",
                           reinterpret_cast<void**>(&version), &length) ||
            VerQueryValueW(block.data(), L"\\StringFileInfo\\040904E4\\ProductVersion",
                           reinterpret_cast<void**>(&version), &length))
            std::printf("version %s\n",
                        narrow(std::wstring(version, length ? length - 1 : 0)).c_str());
    }
    HMODULE module = LoadLibraryExW(path.c_str(), nullptr,
                                    LOAD_LIBRARY_AS_DATAFILE | LOAD_LIBRARY_AS_IMAGE_RESOURCE);
    if (!module)
        return 1;
    int icons = 0;
    EnumResourceNamesW(
        module, MAKEINTRESOURCEW(14) /* RT_GROUP_ICON */,
        [](HMODULE, LPCWSTR, LPWSTR, LONG_PTR count) -> BOOL {
            ++*reinterpret_cast<int*>(count);
            return TRUE;
        },
        reinterpret_cast<LONG_PTR>(&icons));
    std::printf("icons %d\n", icons);
    if (HRSRC manifest = FindResourceW(module, MAKEINTRESOURCEW(1), MAKEINTRESOURCEW(24))) {
        const HGLOBAL loaded = LoadResource(module, manifest);
        std::fwrite(LockResource(loaded), 1, SizeofResource(module, manifest), stdout);
    }
    FreeLibrary(module);
    return 0;
}

int main(int argc, char** argv)
{
    if (argc == 3 && std::string(argv[1]) == "--resources")
        return resources(argv[2]);
    if ((argc == 3 || argc == 4) && std::string(argv[1]) == "--credential")
        return credential(argc, argv);
    if (argc != 5 && argc != 6) {
        std::fprintf(stderr,
                     "usage: e2e-driver TAVREL_EXE SCRIPT SPOOL_NAME WORK_FOLDER [SCENARIO]\n");
        return 2;
    }
    const std::string scenario = argc == 6 ? argv[5] : "";
    std::wstring program = widen(argv[1]);
    const std::wstring script = widen(argv[2]);
    const std::wstring spool = widen(argv[3]);
    g_work = widen(argv[4]);
    g_log = _wfopen((g_work + L"\\driver.log").c_str(), L"w");
    if (!g_log)
        return 2;

    // In its own folder, as a program started by its path is (the Start-menu entry starts it in
    // the user's Documents folder).
    std::wstring folder = program.substr(0, program.find_last_of(L'\\'));
    std::wstring commandLine = L"\"" + program + L"\"";
    STARTUPINFOW startup = {};
    startup.cb = sizeof startup;
    PROCESS_INFORMATION tavrel = {};
    if (!CreateProcessW(program.c_str(), commandLine.data(), nullptr, nullptr, FALSE, 0, nullptr,
                        folder.c_str(), &startup, &tavrel))
        fail("tavrel.exe did not start");

    HWND main = waitForTitle(L"SQL*Plus Tavrel", 120);
    if (!main)
        fail("no main window");
    shot("main-window");
    if (scenario == "typed") {
        click(main, 145 + 120, 32 + 10); // the password box, at 145, 32, 240 x 21
        typeText(main, L"P\u00E4");
    }

    HWND open = openFileDialog(main);
    if (!open)
        fail("no file-open dialog");
    shot("file-dialog");
    HWND name = fileNameBox(open);
    if (!name)
        fail("no file name box");
    SendMessageW(name, WM_SETTEXT, 0, reinterpret_cast<LPARAM>(script.c_str()));
    Sleep(300);
    SendMessageW(open, WM_COMMAND, MAKEWPARAM(IDOK, BN_CLICKED), 0);

    // The parameter dialog is captioned with the script's path; with the script's three
    // parameters, "&OK" is at 325, 108, 75 x 25.
    HWND dialog = waitForTitle(script, 30);
    if (!dialog)
        fail("no parameter dialog");
    shot("parameter-dialog");
    const int okX = 325 + 37, okY = 108 + 12;
    if (scenario == "typed") {
        click(dialog, 240 + 120, 24 + 10); // the box of &1, at 240, 24, 240 wide
        typeText(dialog, L"K\u00F6ln");
        shot("typed");
    }
    if (scenario == "failed") {
        // The box first, while no Notepad is there.
        HWND box = nullptr;
        for (int round = 0; round < 6 && !box; ++round) {
            if (IsWindowVisible(dialog))
                click(dialog, okX, okY);
            box = waitForTitle(L"Error", 20);
        }
        if (!box)
            fail("no box after a run that ended with exit code 3");
        if (waitForWindow([&](const std::wstring& t) { return isNotepadWith(t, spool); }, 0))
            fail("Notepad came before the box");
        shot("failed-box");
        // Its text where the system lets it be copied (the exec tests check it exactly).
        const std::wstring text = copiedBoxText(box);
        log("box \"%s\"", narrow(text).c_str());
        if (!text.empty() && text.find(L"SQL*Plus ended with exit code 3.") == std::wstring::npos)
            fail("the box does not say \"SQL*Plus ended with exit code 3.\"");
        PostMessageW(box, WM_CLOSE, 0, 0);
    }
    if (scenario == "logon-failed") {
        HWND box = nullptr;
        for (int round = 0; round < 6 && !box; ++round) {
            if (IsWindowVisible(dialog))
                click(dialog, okX, okY);
            box = waitForTitle(L"Error", 20);
        }
        if (!box)
            fail("no box after a refused logon");
        shot("logon-failed-box");
        const std::wstring text = copiedBoxText(box);
        log("box \"%s\"", narrow(text).c_str());
        if (!text.empty() &&
            (text.find(L"SQL*Plus ended with exit code 1.") == std::wstring::npos ||
             text.find(L"ORA-01017") == std::wstring::npos))
            fail("the box does not give the exit code and SQL*Plus's ORA-01017 line");
        PostMessageW(box, WM_CLOSE, 0, 0);
        Sleep(1000);
        // Then the box about the spool file that this run did not write: an error, or the
        // question whether to open the one an earlier run left (closed: not opened).
        HWND spoolBox = waitForWindow(
            [](const std::wstring& t) { return t == L"Error" || t == L"Question"; }, 20);
        if (!spoolBox)
            fail("no box about the spool file that was not written");
        log("box \"%s\"", narrow(copiedBoxText(spoolBox)).c_str());
        PostMessageW(spoolBox, WM_CLOSE, 0, 0);
        Sleep(1000);
        PostMessageW(main, WM_CLOSE, 0, 0);
        if (WaitForSingleObject(tavrel.hProcess, 30000) != WAIT_OBJECT_0)
            fail("tavrel.exe did not end after its main window was closed");
        log("%s", "done");
        return 0;
    }
    if (scenario == "ended") {
        // SQL*Plus's console, titled with the script's name and the logon, then the bar.
        const std::wstring scriptName = script.substr(script.find_last_of(L'\\') + 1);
        const auto isConsole = [&](const std::wstring& t) {
            return t.rfind(scriptName + L" - SYSTEM/", 0) == 0 &&
                   t.find(L"@LOCAL") != std::wstring::npos &&
                   t.find(L" - Tavrel") == std::wstring::npos;
        };
        HWND console = nullptr;
        for (int round = 0; round < 6 && !console; ++round) {
            if (IsWindowVisible(dialog))
                click(dialog, okX, okY);
            console = waitForWindow(isConsole, 20);
        }
        if (!console)
            fail("no console titled with the script's name and the logon");
        wchar_t title[1024] = {};
        GetWindowTextW(console, title, 1024);
        log("console \"%s\"", narrow(title).c_str());
        HWND bar = waitForWindow(
            [&](const std::wstring& t) {
                const std::wstring tail = L" - Tavrel";
                return t.rfind(scriptName, 0) == 0 && t.size() > tail.size() &&
                       t.compare(t.size() - tail.size(), tail.size(), tail) == 0;
            },
            30);
        if (!bar)
            fail("no bar saying that the script has ended");
        shot("script-ended");
        // "Exit SQL*Plus" is the bar's last button, at its right end.
        RECT area = {};
        GetClientRect(bar, &area);
        click(bar, area.right - 45, area.bottom / 2);
    }
    if (scenario == "close") {
        // The main window closed while SQL*Plus runs: it stays until the run has ended.
        HANDLE sqlplus = nullptr;
        for (int round = 0; round < 60 && !sqlplus; ++round) {
            if (round % 10 == 0 && IsWindowVisible(dialog))
                click(dialog, okX, okY);
            Sleep(500);
            // The chosen client's program: a KEY_ home's sqlplus.exe, or an 8.0 home's PLUS80.
            sqlplus = findProcess(L"sqlplus.exe");
            if (!sqlplus)
                sqlplus = findProcess(L"PLUS80.exe");
        }
        if (!sqlplus)
            fail("SQL*Plus did not start");
        Sleep(1000);
        PostMessageW(main, WM_CLOSE, 0, 0);
        Sleep(3000);
        shot("closed-during-run");
        if (!IsWindow(main) || !IsWindowVisible(main))
            fail("the main window went while SQL*Plus ran");
        if (WaitForSingleObject(tavrel.hProcess, 0) == WAIT_OBJECT_0)
            fail("tavrel.exe ended while SQL*Plus ran");
        TerminateProcess(sqlplus, 0);
        CloseHandle(sqlplus);
        if (WaitForSingleObject(tavrel.hProcess, 30000) != WAIT_OBJECT_0)
            fail("tavrel.exe did not end after the run that its close waited for");
        if (IsWindow(main))
            fail("the main window is still there after the run");
        log("%s", "done");
        return 0;
    }
    // After the run, Notepad with the spool file, its name in the title. OK is clicked again
    // while the dialog is still there, in case the first click came too early.
    HWND notepad = nullptr;
    for (int round = 0; round < 6 && !notepad; ++round) {
        if (IsWindowVisible(dialog) && scenario != "failed" && scenario != "ended")
            click(dialog, okX, okY);
        notepad = waitForWindow([&](const std::wstring& t) { return isNotepadWith(t, spool); }, 20);
    }
    if (!notepad)
        fail("no Notepad with the spool file");
    shot("notepad");
    PostMessageW(notepad, WM_CLOSE, 0, 0);
    Sleep(1000);
    if (!scenario.empty()) {
        PostMessageW(main, WM_CLOSE, 0, 0);
        if (WaitForSingleObject(tavrel.hProcess, 30000) != WAIT_OBJECT_0)
            fail("tavrel.exe did not end after its main window was closed");
        log("%s", "done");
        return 0;
    }

    // "&SQL script" again: the dialog opens in the script's folder with the script's name in
    // the file name box, and Open as it stands opens the same script.
    open = openFileDialog(main);
    if (!open)
        fail("no file-open dialog after the run");
    shot("file-dialog-again");
    name = fileNameBox(open);
    if (!name)
        fail("no file name box after the run");
    wchar_t offered[1024] = {};
    // WM_GETTEXT, not GetWindowText, which does not ask a control of another process.
    SendMessageW(name, WM_GETTEXT, 1024, reinterpret_cast<LPARAM>(offered));
    log("offered \"%s\"", narrow(offered).c_str());
    const std::wstring scriptName = script.substr(script.find_last_of(L'\\') + 1);
    if (scriptName != offered)
        fail("the file name box after the run does not hold the script's name");
    SendMessageW(open, WM_COMMAND, MAKEWPARAM(IDOK, BN_CLICKED), 0);
    dialog = waitForTitle(script, 30);
    if (!dialog)
        fail("Open after the run did not open the script again");
    shot("parameter-dialog-again");
    // Its close box: no run, no Notepad.
    PostMessageW(dialog, WM_CLOSE, 0, 0);
    Sleep(1000);
    PostMessageW(main, WM_CLOSE, 0, 0);
    if (WaitForSingleObject(tavrel.hProcess, 30000) != WAIT_OBJECT_0)
        fail("tavrel.exe did not end after its main window was closed");
    log("%s", "done");
    return 0;
}
