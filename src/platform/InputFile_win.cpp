#include "platform/InputFile.h"
#include "platform/WideText.h"

#include <windows.h>

namespace tavrel {

InputFile::InputFile(const std::string& path)
{
    // The system would take an empty name for an invalid one; it names no file, as on POSIX.
    if (path.empty())
        throw FileError(FileErrorKind::NotFound, ERROR_FILE_NOT_FOUND);
    // UTF-16: an ANSI name would have characters outside the code page replaced by look-alikes,
    // and those may name another script. Shared for reading only: nobody writes or deletes the
    // script while it is read.
    const std::wstring name = win::widen(path);
    HANDLE file = ::CreateFileW(name.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                                FILE_ATTRIBUTE_NORMAL | FILE_FLAG_SEQUENTIAL_SCAN, nullptr);
    if (file == INVALID_HANDLE_VALUE) {
        const DWORD error = ::GetLastError();
        // A folder cannot be opened as a file: say what it is rather than "access denied".
        const DWORD attributes = ::GetFileAttributesW(name.c_str());
        if (error == ERROR_ACCESS_DENIED && attributes != INVALID_FILE_ATTRIBUTES &&
            (attributes & FILE_ATTRIBUTE_DIRECTORY))
            throw FileError(NotAFileKind::Folder);
        throw systemFileError(static_cast<int>(error));
    }
    // A pipe or a device (CON, COM1, \\.\pipe\...) would block the first read.
    if (::GetFileType(file) != FILE_TYPE_DISK) {
        const DWORD type = ::GetFileType(file);
        ::CloseHandle(file);
        throw FileError(type == FILE_TYPE_PIPE ? NotAFileKind::NamedPipe : NotAFileKind::Device);
    }
    m_handle = reinterpret_cast<std::intptr_t>(file);
}

InputFile::~InputFile()
{
    ::CloseHandle(reinterpret_cast<HANDLE>(m_handle));
}

std::size_t InputFile::read(char* buffer, std::size_t size)
{
    DWORD got = 0;
    const DWORD wanted = size > 0x40000000u ? 0x40000000u : static_cast<DWORD>(size);
    if (!::ReadFile(reinterpret_cast<HANDLE>(m_handle), buffer, wanted, &got, nullptr))
        throw systemFileError(static_cast<int>(::GetLastError()));
    return got;
}

FileStamp InputFile::stamp() const
{
    BY_HANDLE_FILE_INFORMATION info{};
    if (!::GetFileInformationByHandle(reinterpret_cast<HANDLE>(m_handle), &info))
        throw systemFileError(static_cast<int>(::GetLastError()));
    return {(static_cast<std::uint64_t>(info.nFileSizeHigh) << 32) | info.nFileSizeLow,
            static_cast<std::int64_t>(
                (static_cast<std::uint64_t>(info.ftLastWriteTime.dwHighDateTime) << 32) |
                info.ftLastWriteTime.dwLowDateTime)};
}

FileStamp InputFile::openedStamp() const
{
    return stamp();
}

void InputFile::skip(std::uint64_t bytes)
{
    LARGE_INTEGER distance;
    distance.QuadPart = static_cast<LONGLONG>(bytes);
    if (!::SetFilePointerEx(reinterpret_cast<HANDLE>(m_handle), distance, nullptr, FILE_CURRENT))
        throw systemFileError(static_cast<int>(::GetLastError()));
}

} // namespace tavrel
