/*
 * Maps GetLastError codes to the program's file error kinds. The path is ignored because the
 * system already tells a missing folder from a missing file. Any unlisted code becomes Other and
 * keeps its number for the message.
 */
#include "platform/FileError.h"

#include <windows.h>

namespace tavrel {

FileError systemFileError(int code, const std::string&)
{
    // The system tells a missing folder from a missing file itself.
    switch (static_cast<DWORD>(code)) {
    case ERROR_FILE_NOT_FOUND:
        return FileError(FileErrorKind::NotFound, code);
    case ERROR_PATH_NOT_FOUND:
        return FileError(FileErrorKind::InvalidName, code);
    case ERROR_CANT_RESOLVE_FILENAME:
        return FileError(FileErrorKind::LinkLoop, code);
    case ERROR_TOO_MANY_OPEN_FILES:
        return FileError(FileErrorKind::TooManyOpen, code);
    case ERROR_ACCESS_DENIED:
        return FileError(FileErrorKind::AccessDenied, code);
    default:
        return FileError(FileErrorKind::Other, code);
    }
}

int fileNotFoundCode()
{
    return ERROR_FILE_NOT_FOUND;
}

int accessDeniedCode()
{
    return ERROR_ACCESS_DENIED;
}

} // namespace tavrel
