#pragma once

// A file that an 8-bit child program (SQL*Plus) names with its own bytes: its spool file. On
// POSIX the bytes are the file's name as they stand, whatever the locale; on Windows they are
// text in the ANSI code page, and the file is the one their UTF-16 form names.

#include <cstdint>
#include <string>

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

} // namespace tavrel
