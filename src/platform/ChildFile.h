#pragma once

// A file that an 8-bit child program (SQL*Plus) names with its own bytes: its spool file. On
// POSIX the bytes are the file's name as they stand, whatever the locale; on Windows they are
// text in the ANSI code page, and the file is the one their UTF-16 form names.

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace tavrel {

// Nanoseconds since 1970-01-01 00:00 UTC.
using SystemTime = std::int64_t;

struct ChildFileStatus
{
    bool exists = false;
    SystemTime modified = 0; // its last write
};

// The file's state now, symbolic links followed. A name that names nothing, or that cannot be
// looked at, does not exist.
ChildFileStatus childFileStatus(const std::string& childName);

// The system clock now.
SystemTime systemTimeNow();

// Paths below are in the program's own spelling of file names: their bytes on POSIX, UTF-8 on
// Windows.

// The file that childName names for a child started in folder: childName itself when absolute.
std::string childPathIn(const std::string& folder, const std::string& childName);
// The folder part of a path (up to its last separator), or empty for a bare name.
std::string folderPart(const std::string& path);

struct FolderFile
{
    std::string path; // the folder and the file's name
    std::uint64_t size = 0;
    SystemTime modified = 0;
};

// A folder with more entries than this is a store of its own, not a run's folder: it is read
// only this far.
inline constexpr std::size_t kMaxFolderFiles = 100'000;

// The regular files directly in folder (links followed, none below it), at most
// kMaxFolderFiles of them; none when it cannot be read.
std::vector<FolderFile> filesIn(const std::string& folder);

// The files of some folders before a run, to tell the files that the run wrote.
class FolderSnapshot
{
public:
    // Each folder once (as spelled); an empty one is not looked at.
    explicit FolderSnapshot(std::vector<std::string> folders);
    // The files now in the folders that are new or have changed since the snapshot and were
    // last written at or after earliest, newest first.
    std::vector<FolderFile> writtenSince(SystemTime earliest) const;

private:
    std::vector<std::string> m_folders;
    std::vector<FolderFile> m_before; // sorted by path
};

} // namespace tavrel
