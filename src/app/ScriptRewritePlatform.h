#pragma once

// What replacing a script needs from the file system beyond QSaveFile.

#include <QString>
#include <cstdint>
#include <system_error>

namespace tavrel::rewrite {

struct ScriptFacts
{
    bool readOnly = false;       // write-protected, also for an administrator
    bool replaceable = true;     // the folder lets this process put another file in its place
    bool folderWritable = true;  // a new file can be made beside the script
    std::uint64_t hardLinks = 1; // names the script's text has
    // Taken over by the new file where the process may set them.
    std::uint32_t mode = 0;
    std::int64_t owner = -1;
    std::int64_t group = -1;
};

// Facts about the script at path, a regular file reached without symbolic links.
ScriptFacts inspectScript(const QString& path);

// Gives the open new file the owner, group and permission bits of the old one, as far as the
// process may set them.
void takeOverAttributes(int handle, const ScriptFacts& facts);

// Brings what was written to handle onto the disk.
std::error_code syncToDisk(int handle);

// Makes a rename in folder durable.
void syncFolder(const QString& folder);

} // namespace tavrel::rewrite
