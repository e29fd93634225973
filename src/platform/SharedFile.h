#pragma once

// A file opened read-only whose bytes several threads read at offsets of their own, and the
// facts that tell one version of a file from another.

#include <cstddef>
#include <cstdint>
#include <string>

namespace tavrel {

// What changes when a file is written or replaced: its identity, size and modification time.
struct FileFingerprint
{
    bool exists = false;
    std::uint64_t device = 0;
    std::uint64_t inode = 0;
    std::int64_t size = 0;
    std::int64_t modifiedNs = 0;

    bool operator==(const FileFingerprint&) const = default;
};

// The fingerprint of the file at path (UTF-8), following symbolic links; exists is false when
// there is no file.
FileFingerprint fingerprintOf(const std::string& path);

class SharedFile
{
public:
    // Throws FileError when the file cannot be opened or is not a regular file.
    explicit SharedFile(const std::string& path);
    ~SharedFile();
    SharedFile(const SharedFile&) = delete;
    SharedFile& operator=(const SharedFile&) = delete;

    // The fingerprint of the opened file, read when it was opened.
    const FileFingerprint& fingerprint() const { return m_fingerprint; }
    // Reads up to size bytes at offset; fewer at the end of the file (also when the file has
    // been shortened meanwhile). Safe to call from several threads at once. Throws FileError.
    std::size_t readAt(std::int64_t offset, char* buffer, std::size_t size) const;

private:
    std::intptr_t m_handle;
    FileFingerprint m_fingerprint;
};

} // namespace tavrel
