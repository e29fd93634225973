#include "ScriptRewritePlatform.h"

#include <QDir>
#include <io.h>
#include <windows.h>

namespace tavrel::rewrite {

ScriptFacts inspectScript(const QString& path)
{
    ScriptFacts facts;
    const std::wstring name = QDir::toNativeSeparators(path).toStdWString();
    const DWORD attributes = ::GetFileAttributesW(name.c_str());
    if (attributes != INVALID_FILE_ATTRIBUTES)
        facts.readOnly = (attributes & FILE_ATTRIBUTE_READONLY) != 0;
    const HANDLE file =
        ::CreateFileW(name.c_str(), 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                      nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file != INVALID_HANDLE_VALUE) {
        BY_HANDLE_FILE_INFORMATION info{};
        if (::GetFileInformationByHandle(file, &info))
            facts.hardLinks = info.nNumberOfLinks;
        ::CloseHandle(file);
    }
    // Whether the folder takes a new file shows when QSaveFile makes one; ACLs have no cheap
    // answer beforehand.
    return facts;
}

void takeOverAttributes(int, const ScriptFacts&)
{
    // Rights live in ACLs here, which the new file inherits from the folder like any file saved
    // there; the owner is the saving user, as with every editor that saves by renaming.
}

std::error_code syncToDisk(int handle)
{
    // QSaveFile works on a native handle here and reports no C runtime descriptor; NTFS reports a
    // full disk when the data are written, and commit() flushes the file itself.
    if (handle < 0)
        return {};
    const auto native = reinterpret_cast<HANDLE>(::_get_osfhandle(handle));
    if (native != INVALID_HANDLE_VALUE && !::FlushFileBuffers(native))
        return {static_cast<int>(::GetLastError()), std::system_category()};
    return {};
}

void syncFolder(const QString&)
{
    // NTFS makes the rename durable with the file; folders cannot be flushed.
}

} // namespace tavrel::rewrite
