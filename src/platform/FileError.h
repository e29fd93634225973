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
    LinkLoop,     // symbolic links that lead round in a loop, or too many of them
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
    // The same error told in a sentence of its own (one that names the file).
    FileError(const FileError& error, const std::string& message);
    FileErrorKind kind() const { return m_kind; }
    int systemCode() const { return m_systemCode; }
    // What the name stands for, for a NotAFile error.
    NotAFileKind notAFile() const { return m_notAFile; }

private:
    FileErrorKind m_kind;
    int m_systemCode;
    NotAFileKind m_notAFile = NotAFileKind::Other;
};

std::string fileErrorMessage(FileErrorKind kind, int systemCode);
std::string notAFileMessage(NotAFileKind what);

// The error for a system code: errno on POSIX, GetLastError() on Windows. With the path that
// was opened, a missing file tells a missing folder on its way ("Invalid filename") from a
// missing file in a folder that is there ("File not found").
FileError systemFileError(int code, const std::string& path = {});

#ifndef _WIN32
// The error for a file opened or looked at that is no regular file, from its st_mode.
FileError notRegularFileError(unsigned mode);
#endif

// The system's own code for a missing file and for a refused access, for errors found without
// a failed call.
int fileNotFoundCode();
int accessDeniedCode();

} // namespace tavrel
