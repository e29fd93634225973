#include "platform/ConfigFile.h"
#include "platform/WideText.h"

#include <windows.h>

namespace tavrel {

namespace {

class Handle
{
public:
    explicit Handle(HANDLE handle) : m_handle(handle) {}
    ~Handle()
    {
        if (m_handle != INVALID_HANDLE_VALUE)
            ::CloseHandle(m_handle);
    }
    Handle(const Handle&) = delete;
    Handle& operator=(const Handle&) = delete;
    HANDLE get() const { return m_handle; }

private:
    HANDLE m_handle;
};

} // namespace

// With once, a file whose volume and index it holds is left unread, and one read is added.
FileText readConfigFileOnce(const std::string& path, std::set<FileIdentity>* once)
{
    const std::wstring name = win::widen(path);
    const DWORD attributes = ::GetFileAttributesW(name.c_str());
    if (attributes == INVALID_FILE_ATTRIBUTES)
        return {};
    if (attributes & FILE_ATTRIBUTE_DIRECTORY)
        return FileText::skipped(kNotARegularFile);
    // Others may go on writing or replacing the file: it is only read once, now.
    const Handle file(::CreateFileW(name.c_str(), GENERIC_READ,
                                    FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                    OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr));
    if (file.get() == INVALID_HANDLE_VALUE)
        return {};
    // A pipe or a device (CON, COM1, \\.\pipe\...) would block the first read or never end.
    BY_HANDLE_FILE_INFORMATION info{};
    if (::GetFileType(file.get()) != FILE_TYPE_DISK ||
        !::GetFileInformationByHandle(file.get(), &info) ||
        (info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY))
        return FileText::skipped(kNotARegularFile);
    const std::uint64_t size =
        (static_cast<std::uint64_t>(info.nFileSizeHigh) << 32) | info.nFileSizeLow;
    if (size > kConfigFileLimit)
        return FileText::skipped(kLargerThanLimit);
    const std::uint64_t index =
        (static_cast<std::uint64_t>(info.nFileIndexHigh) << 32) | info.nFileIndexLow;
    if (once && !once->insert({info.dwVolumeSerialNumber, index}).second)
        return FileText::skipped(kAlreadyRead);

    std::string bytes(static_cast<std::size_t>(size), '\0');
    std::size_t got = 0;
    while (got < bytes.size()) {
        DWORD n = 0;
        if (!::ReadFile(file.get(), bytes.data() + got, static_cast<DWORD>(bytes.size() - got), &n,
                        nullptr))
            return {};
        if (n == 0)
            break; // shortened meanwhile
        got += n;
    }
    bytes.resize(got);
    return FileText(std::move(bytes));
}

} // namespace tavrel
