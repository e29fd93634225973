#pragma once

// A script opened for reading, read-only, and closed when the object goes.

#include "core/ByteSource.h"
#include "platform/FileError.h"

#include <cstddef>
#include <cstdint>
#include <string>

namespace tavrel {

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
    // The same as the open found them: on POSIX without asking the system again. Throws
    // FileError.
    FileStamp openedStamp() const;

private:
    std::intptr_t m_handle;
    FileStamp m_opened; // POSIX: from the check that the file is a regular one
};

} // namespace tavrel
