/*
 * Builds and runs Windows children. A program's full path comes from the system folder.
 * windowsCommandLine quotes the command line so the child splits it back into the same words.
 * runChild calls CreateProcessW with the shared creation flags and waits for the child's end.
 */
#include "platform/ChildStart.h"
#include "platform/WideText.h"
#include "platform/WindowsCommandLine.h"

#include <system_error>
#include <windows.h>

namespace tavrel::win {

unsigned long childCreationFlags()
{
    return CREATE_NEW_CONSOLE | CREATE_DEFAULT_ERROR_MODE;
}

std::wstring systemProgram(const std::wstring& fileName)
{
    // With no buffer, GetSystemDirectoryW returns the size needed, counting the closing null. A
    // filled buffer returns the length without it, so 0 or a result not below length is taken as
    // failure.
    const UINT length = ::GetSystemDirectoryW(nullptr, 0);
    std::wstring folder(length, L'\0');
    const UINT written = ::GetSystemDirectoryW(folder.data(), length);
    if (written == 0 || written >= length)
        throw std::system_error(static_cast<int>(::GetLastError()), std::system_category(),
                                "GetSystemDirectoryW");
    // Drops the closing null.
    folder.resize(written);
    return folder + L'\\' + fileName;
}

std::wstring notepadProgram()
{
    return systemProgram(L"notepad.exe");
}

std::wstring childCommandLine(const std::wstring& program,
                              const std::vector<std::string>& ansiWords)
{
    // Each word to UTF-16 first, then quoted: in a double-byte code page a trail byte may be
    // the byte of "\" or of a quote, which the quoting must not take for one.
    std::vector<std::wstring> words;
    words.reserve(ansiWords.size());
    for (const std::string& word : ansiWords)
        words.push_back(fromAnsi(word));
    return windowsCommandLine(program, words);
}

std::wstring childCommandLine(const std::wstring& program, const std::vector<std::wstring>& words)
{
    return windowsCommandLine(program, words);
}

unsigned long runChild(const std::wstring& commandLine)
{
    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    PROCESS_INFORMATION child{};
    std::wstring line = commandLine; // CreateProcessW may write to it
    // No application name is given, so the program is the first word of the line; a full path from
    // systemProgram means no search.
    if (!::CreateProcessW(nullptr, line.data(), nullptr, nullptr, FALSE, childCreationFlags(),
                          nullptr, nullptr, &startup, &child))
        throw std::system_error(static_cast<int>(::GetLastError()), std::system_category(),
                                "CreateProcessW");
    ::CloseHandle(child.hThread);
    ::WaitForSingleObject(child.hProcess, INFINITE);
    // The thread handle is closed at once; the process handle is kept until the exit code is read.
    // Should GetExitCodeProcess fail, code stays 0.
    DWORD code = 0;
    ::GetExitCodeProcess(child.hProcess, &code);
    ::CloseHandle(child.hProcess);
    return code;
}

} // namespace tavrel::win
