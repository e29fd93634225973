#pragma once

// A script opened for reading, read-only, and closed when the object goes.

#include "ByteSource.h"

#include <cstddef>
#include <cstdint>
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

// A failure of file input or output, with the message users know from the Windows client.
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

// What tells one state of a file from another without reading it.
struct FileStamp
{
    std::uint64_t size = 0;
    std::int64_t modified = 0; // last write, in the system's own units
    bool operator==(const FileStamp&) const = default;
};

class InputFile : public ByteSource
{
public:
    // Throws FileError when the file cannot be opened, or is no regular file (found out without
    // waiting: a named pipe is not read).
    explicit InputFile(const std::string& path);
    ~InputFile() override;
    InputFile(const InputFile&) = delete;
    InputFile& operator=(const InputFile&) = delete;

    // Reads up to size bytes; 0 at the end of the file. Throws FileError on a read error.
    std::size_t read(char* buffer, std::size_t size) override;
    void skip(std::uint64_t bytes) override;
    // Size and last write of the open file. Throws FileError.
    FileStamp stamp() const;

private:
    std::intptr_t m_handle;
};

} // namespace tavrel
