#pragma once

// The file system side of replacing a script: what the script allows, and the new file that
// takes its place.

#include <cstddef>
#include <cstdint>
#include <memory>
#include <stdexcept>
#include <string>

namespace tavrel {

// The new text could not be written: the disk is full, or the temporary file could not be made.
class RewriteError : public std::runtime_error
{
public:
    using std::runtime_error::runtime_error;
};

} // namespace tavrel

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

// The absolute path of the file that path (UTF-8) leads to through symbolic links; empty when
// there is none.
std::string linkTarget(const std::string& path);

// Facts about the script at path (UTF-8), a regular file reached without symbolic links.
ScriptFacts inspectScript(const std::string& path);

// The new text of a script, in a temporary file beside it until commit() puts it in the
// script's place in one rename. Dropped uncommitted, the temporary file goes again.
class NewScriptFile
{
public:
    // Throws FileError ("File access denied") or RewriteError when no file can be made.
    NewScriptFile(const std::string& script, const ScriptFacts& facts);
    ~NewScriptFile();
    NewScriptFile(const NewScriptFile&) = delete;
    NewScriptFile& operator=(const NewScriptFile&) = delete;

    // Throws RewriteError (a full disk, ...).
    void write(const char* data, std::size_t size);
    // Brings the text onto the disk; throws RewriteError.
    void sync();
    // Renames the file over the script and makes the rename durable; false when the rename
    // failed, the temporary file then removed (on Windows kept when the script is gone and it
    // holds the only copy of the text).
    bool commit();

private:
    struct Private;
    std::unique_ptr<Private> d;
};

} // namespace tavrel::rewrite
