/*
 * Helpers that let the Win32 tests make, read and list files by their UTF-16 names, so that a name
 * outside the ANSI code page reaches the file system unchanged; utf8 turns such a path into the
 * UTF-8 string that the code under test takes. programFolder finds the test program's folder and
 * underWine detects Wine through an ntdll export. importRegistryKeys writes the keys as a UTF-16LE
 * .reg file in a TempDir and runs "reg import" on it as a child, returning reg.exe's exit code.
 */
#include "WinTestSupport.h"

#include "TestSupport.h"
#include "platform/ChildStart.h"

#include <stdexcept>
#include <windows.h>

namespace tavrel::test {

std::string utf8(const std::filesystem::path& path)
{
    const std::wstring wide = path.wstring();
    // Two calls: the first, given no buffer, returns the byte count, and the second fills a string
    // of exactly that size. Because the length is passed explicitly, no terminating NUL is
    // counted, so out has no trailing zero.
    const int length = ::WideCharToMultiByte(CP_UTF8, 0, wide.data(), static_cast<int>(wide.size()),
                                             nullptr, 0, nullptr, nullptr);
    std::string out(static_cast<std::size_t>(length), '\0');
    ::WideCharToMultiByte(CP_UTF8, 0, wide.data(), static_cast<int>(wide.size()), out.data(),
                          length, nullptr, nullptr);
    return out;
}

void writeFile(const std::filesystem::path& path, std::string_view content)
{
    const HANDLE file = ::CreateFileW(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS,
                                      FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE)
        throw std::runtime_error("cannot create " + utf8(path));
    DWORD written = 0;
    const BOOL ok =
        ::WriteFile(file, content.data(), static_cast<DWORD>(content.size()), &written, nullptr);
    ::CloseHandle(file);
    if (!ok || written != content.size())
        throw std::runtime_error("cannot write " + utf8(path));
}

std::string readFile(const std::filesystem::path& path)
{
    const HANDLE file = ::CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr,
                                      OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE)
        throw std::runtime_error("cannot open " + utf8(path));
    std::string text;
    char buffer[4096];
    DWORD got = 0;
    while (::ReadFile(file, buffer, sizeof buffer, &got, nullptr) && got > 0)
        text.append(buffer, got);
    ::CloseHandle(file);
    return text;
}

std::set<std::wstring> namesIn(const std::filesystem::path& folder)
{
    std::set<std::wstring> names;
    for (const auto& entry : std::filesystem::directory_iterator(folder))
        names.insert(entry.path().filename().wstring());
    return names;
}

std::filesystem::path programFolder()
{
    // GetModuleFileNameW truncates when the buffer is too small and then returns the buffer's
    // size, so a length below the size means the whole path fit; otherwise the buffer doubles
    // (260, 520, ...) and the call repeats.
    std::wstring path(MAX_PATH, L'\0');
    for (;;) {
        const DWORD length =
            ::GetModuleFileNameW(nullptr, path.data(), static_cast<DWORD>(path.size()));
        if (length < path.size()) {
            path.resize(length);
            break;
        }
        path.resize(path.size() * 2);
    }
    return std::filesystem::path(path).parent_path();
}

bool underWine()
{
    const HMODULE ntdll = ::GetModuleHandleW(L"ntdll.dll");
    return ntdll && ::GetProcAddress(ntdll, "wine_get_version") != nullptr;
}

std::wstring regQuoted(const std::wstring& text)
{
    std::wstring out = L"\"";
    for (wchar_t c : text)
        out += (c == L'\\' || c == L'"') ? std::wstring{L'\\', c} : std::wstring{c};
    return out + L'"';
}

unsigned long importRegistryKeys(const std::vector<RegistryKey>& keys, const wchar_t* view)
{
    // U+FEFF is written by the byte loop below as FF FE, the UTF-16LE mark; each key becomes a
    // bracketed HKEY_LOCAL_MACHINE header followed by its value lines.
    std::wstring text = L"\xfeffWindows Registry Editor Version 5.00\r\n";
    for (const RegistryKey& key : keys) {
        text += L"\r\n[HKEY_LOCAL_MACHINE\\" + key.path + L"]\r\n";
        for (const std::wstring& value : key.values)
            text += value + L"\r\n";
    }
    std::string bytes; // UTF-16LE, as reg reads a file with that mark
    // Low byte first, then high byte, which is UTF-16LE whatever byte order the host uses.
    for (wchar_t c : text) {
        bytes += static_cast<char>(c & 0xff);
        bytes += static_cast<char>((c >> 8) & 0xff);
    }
    TempDir dir;
    const std::filesystem::path file = dir.path() / "keys.reg";
    writeFile(file, bytes);
    return tavrel::win::runChild(
        tavrel::win::childCommandLine(tavrel::win::systemProgram(L"reg.exe"),
                                      std::vector<std::wstring>{L"import", file.wstring(), view}));
}

} // namespace tavrel::test
