/*
 * Implements the folder functions with Win32 calls on UTF-16 paths converted from UTF-8. A listing
 * searches "path\*" with FindFirstFileExW, reads kinds and hidden flags from the entry attributes,
 * and turns failures into trimmed system messages. realFolderPath opens the folder, asks for its
 * final normalized path, removes the "\\?\" prefix and uses forward slashes. Windows has no
 * virtual file systems to report.
 */
#include "platform/FolderEntries.h"
#include "platform/WideText.h"

#include <memory>
#include <windows.h>

namespace tavrel {

namespace {

// FormatMessageW allocates the text, which is freed with LocalFree. Trailing line breaks, periods
// and spaces are trimmed so the sentence can be embedded in another one.
std::string systemMessage(DWORD code)
{
    wchar_t* text = nullptr;
    const DWORD length = FormatMessageW(
        FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
        nullptr, code, 0, reinterpret_cast<wchar_t*>(&text), 0, nullptr);
    std::wstring message(text ? text : L"", length);
    LocalFree(text);
    while (!message.empty() && (message.back() == L'\n' || message.back() == L'\r' ||
                                message.back() == L'.' || message.back() == L' '))
        message.pop_back();
    return win::narrow(message);
}

} // namespace

FolderEntries listFolderEntries(const std::string& path)
{
    FolderEntries listed;
    std::wstring pattern = win::widen(path);
    // A separator is added only when missing: "C:\" gives "C:\*" and "C:\x" gives "C:\x\*".
    if (!pattern.empty() && pattern.back() != L'\\' && pattern.back() != L'/')
        pattern += L'\\';
    pattern += L'*';
    WIN32_FIND_DATAW found{};
    HANDLE search = FindFirstFileExW(pattern.c_str(), FindExInfoBasic, &found,
                                     FindExSearchNameMatch, nullptr, FIND_FIRST_EX_LARGE_FETCH);
    if (search == INVALID_HANDLE_VALUE) {
        DWORD error = GetLastError();
        // What the error says of a name that is no folder differs between systems (Wine: "file
        // not found" or "invalid name" for a file's name): the name itself tells.
        const DWORD attributes = GetFileAttributesW(win::widen(path).c_str());
        const bool isFolder =
            attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY);
        // A drive root with no entries returns ERROR_FILE_NOT_FOUND, which means an empty listing
        // here, not an error.
        if (isFolder && error == ERROR_FILE_NOT_FOUND)
            return listed; // an empty folder (a drive's root has no "." to find)
        if (!isFolder)
            error = attributes == INVALID_FILE_ATTRIBUTES ? ERROR_PATH_NOT_FOUND : ERROR_DIRECTORY;
        listed.error = systemMessage(error);
        // A folder that exists but cannot be searched, for example because access is refused, is
        // not marked missing.
        listed.missing = !isFolder;
        return listed;
    }
    do {
        const std::wstring name = found.cFileName;
        // Inside do-while, continue jumps to the loop condition, so FindNextFileW still advances
        // past "." and "..".
        if (name == L"." || name == L"..")
            continue;
        const DWORD attributes = found.dwFileAttributes;
        FolderEntry::Kind kind = FolderEntry::Kind::File;
        // A folder with a reparse point, such as a symbolic link or junction, counts as a link. A
        // reparse point on a file stays a File.
        if (attributes & FILE_ATTRIBUTE_DIRECTORY)
            kind = attributes & FILE_ATTRIBUTE_REPARSE_POINT ? FolderEntry::Kind::LinkToFolder
                                                             : FolderEntry::Kind::Folder;
        listed.entries.push_back({win::narrow(name), kind,
                                  name.front() == L'.' || (attributes & FILE_ATTRIBUTE_HIDDEN)});
    } while (FindNextFileW(search, &found));
    // The error is read right after FindNextFileW fails and before FindClose can overwrite it.
    // ERROR_NO_MORE_FILES means the listing finished normally.
    const DWORD error = GetLastError();
    FindClose(search);
    if (error != ERROR_NO_MORE_FILES)
        listed.error = systemMessage(error);
    return listed;
}

bool entryExists(const std::string& path)
{
    // True for any name whose attributes can be read.
    return GetFileAttributesW(win::widen(path).c_str()) != INVALID_FILE_ATTRIBUTES;
}

std::optional<std::string> realFolderPath(const std::string& path)
{
    // Zero access together with FILE_FLAG_BACKUP_SEMANTICS is enough to get a handle to a folder.
    // Every sharing flag is set, so nothing else is blocked from using it.
    HANDLE folder = CreateFileW(win::widen(path).c_str(), 0,
                                FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
    if (folder == INVALID_HANDLE_VALUE)
        return std::nullopt;
    std::wstring real(MAX_PATH, L'\0');
    DWORD length = GetFinalPathNameByHandleW(folder, real.data(), static_cast<DWORD>(real.size()),
                                             FILE_NAME_NORMALIZED);
    // When MAX_PATH is too small, the call returns the size it needs including the terminator, so
    // the buffer is grown to one more than that and the call is repeated.
    if (length >= real.size()) {
        real.resize(length + 1);
        length = GetFinalPathNameByHandleW(folder, real.data(), static_cast<DWORD>(real.size()),
                                           FILE_NAME_NORMALIZED);
    }
    CloseHandle(folder);
    // Fails when either call fails, or when the second call still reports a size too large for the
    // buffer.
    if (length == 0 || length >= real.size())
        return std::nullopt;
    real.resize(length);
    // "\\?\C:\x" as "C:/x": the form the shelf compares its folders in.
    if (real.rfind(L"\\\\?\\UNC\\", 0) == 0)
        real = L"\\\\" + real.substr(8);
    else if (real.rfind(L"\\\\?\\", 0) == 0)
        real = real.substr(4);
    // A UNC result such as "\\?\UNC\srv\share\x" first becomes "\\srv\share\x" and ends here as
    // "//srv/share/x".
    for (wchar_t& c : real) {
        if (c == L'\\')
            c = L'/';
    }
    return win::narrow(real);
}

std::optional<std::string> virtualFileSystemOf(const std::string&)
{
    // Windows has no file system that shows the machine's state as files.
    return std::nullopt;
}

} // namespace tavrel
