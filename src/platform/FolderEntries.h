#pragma once

// One folder's entries by the bytes of their names, as the system lists them (a name that is not
// valid UTF-8 included), with why a folder cannot be listed, and whether it belongs to a virtual
// file system (/proc, /sys, ...) whose entries are the machine's state rather than files.

#include <optional>
#include <string>
#include <vector>

namespace tavrel {

struct FolderEntry
{
    enum class Kind {
        File,         // a regular file, or anything else that is not a folder
        Folder,       // a folder, not a link
        LinkToFolder, // a link (or junction) that leads to a folder
    };
    std::string name; // the system's bytes (UTF-8 on Windows)
    Kind kind;
    bool hidden; // starts with "." or, on Windows, has the hidden attribute
};

struct FolderEntries
{
    std::vector<FolderEntry> entries;
    // Empty when the folder was read; else the system's reason ("Permission denied").
    std::string error;
    // The folder is gone or is no folder (the error then says so too).
    bool missing = false;
};

// Lists the folder at path (the system's bytes; UTF-8 on Windows), "." and ".." left out.
FolderEntries listFolderEntries(const std::string& path);

// Whether there is an entry at path, a dangling link included.
bool entryExists(const std::string& path);

// The folder's path with every link resolved, nothing when it cannot be resolved.
std::optional<std::string> realFolderPath(const std::string& path);

// The name of the virtual file system the folder at path is on ("proc", "sysfs", ...), nothing
// for one that holds files.
std::optional<std::string> virtualFileSystemOf(const std::string& path);

} // namespace tavrel
