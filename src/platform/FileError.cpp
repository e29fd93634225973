/*
 * Builds the program's own sentences for file errors and the FileError exceptions that carry them.
 * fileErrorMessage gives a fixed sentence per kind, hands NotAFile to notAFileMessage and falls
 * back to the system's code. Every constructor fills the runtime_error text, the kind, the system
 * code and the not-a-file kind, so a caller can test kind() rather than parse what().
 */
#include "platform/FileError.h"

namespace tavrel {

std::string fileErrorMessage(FileErrorKind kind, int systemCode)
{
    switch (kind) {
    case FileErrorKind::NotFound:
        return "File not found";
    case FileErrorKind::InvalidName:
        return "Invalid filename";
    case FileErrorKind::TooManyOpen:
        return "Too many open files";
    case FileErrorKind::AccessDenied:
        return "File access denied";
    case FileErrorKind::LinkLoop:
        return "Too many levels of symbolic links";
    case FileErrorKind::NotAFile:
        // With only the kind known and no file mode to look at, the generic "not a regular file"
        // sentence is used.
        return notAFileMessage(NotAFileKind::Other);
    case FileErrorKind::Other:
        break;
    }
    // Reached for Other and for any value outside the listed enumerators: Other with code 5 gives
    // "I/O error 5".
    return "I/O error " + std::to_string(systemCode);
}

std::string notAFileMessage(NotAFileKind what)
{
    switch (what) {
    case NotAFileKind::Folder:
        return "Not a script file: the name is a folder's";
    case NotAFileKind::NamedPipe:
        return "Not a script file: the name is a named pipe's";
    case NotAFileKind::Device:
        return "Not a script file: the name is a device's";
    case NotAFileKind::Socket:
        return "Not a script file: the name is a socket's";
    case NotAFileKind::Other:
        break;
    }
    return "Not a script file: the name is not a regular file's";
}

// No failed call lies behind this error, so the system code is 0.
FileError::FileError(NotAFileKind what)
    : std::runtime_error(notAFileMessage(what)), m_kind(FileErrorKind::NotAFile), m_systemCode(0),
      m_notAFile(what)
{
}

// m_notAFile keeps its default Other, even when kind is NotAFile.
FileError::FileError(FileErrorKind kind, int systemCode)
    : std::runtime_error(fileErrorMessage(kind, systemCode)), m_kind(kind), m_systemCode(systemCode)
{
}

// Kind, code and not-a-file kind are copied, so only what() differs from the error given.
FileError::FileError(const FileError& error, const std::string& message)
    : std::runtime_error(message), m_kind(error.m_kind), m_systemCode(error.m_systemCode),
      m_notAFile(error.m_notAFile)
{
}

} // namespace tavrel
