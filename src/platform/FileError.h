#pragma once

// Why a file could not be opened, read or written, in the program's own words ("File not
// found", ...), mapped from the system's error codes in one place.

#include <stdexcept>
#include <string>

namespace tavrel {

enum class FileErrorKind {
    NotFound,     // the file is missing
    InvalidName,  // a folder on the path is missing
    TooManyOpen,  // the process has no handle left
    AccessDenied, // no permission
    NotAFile,     // a folder, a named pipe, a device: nothing a script can be
    Other,        // anything else, reported with the system's code
};

// What a path names when it is not a regular file, as NotAFile errors say it.
enum class NotAFileKind { Folder, NamedPipe, Device, Socket, Other };

class FileError : public std::runtime_error
{
public:
    FileError(FileErrorKind kind, int systemCode);
    explicit FileError(NotAFileKind what);
    FileErrorKind kind() const { return m_kind; }
    int systemCode() const { return m_systemCode; }

private:
    FileErrorKind m_kind;
    int m_systemCode;
};

std::string fileErrorMessage(FileErrorKind kind, int systemCode);
std::string notAFileMessage(NotAFileKind what);

// The error for a system code: errno on POSIX, GetLastError() on Windows. With the path that
// was opened, a missing file tells a missing folder on its way ("Invalid filename") from a
// missing file in a folder that is there ("File not found").
FileError systemFileError(int code, const std::string& path = {});

// The system's own code for a missing file and for a refused access, for errors found without
// a failed call.
int fileNotFoundCode();
int accessDeniedCode();

} // namespace tavrel
