/*
 * Gives byte sources a skip that reads and drops bytes, and gives file errors their message text.
 */
#include "InputFile.h"

namespace tavrel {

void ByteSource::skip(std::uint64_t bytes)
{
    char discard[4096];
    while (bytes > 0) {
        const std::size_t got = read(discard, bytes < sizeof discard ? bytes : sizeof discard);
        // At the end of the source the skip stops short, without an error.
        if (got == 0)
            return;
        bytes -= got;
    }
}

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
    case FileErrorKind::Other:
        break;
    }
    // Other falls through to the system code: code 5 gives "I/O error 5".
    return "I/O error " + std::to_string(systemCode);
}

FileError::FileError(FileErrorKind kind, int systemCode)
    : std::runtime_error(fileErrorMessage(kind, systemCode)), m_kind(kind), m_systemCode(systemCode)
{
}

} // namespace tavrel
