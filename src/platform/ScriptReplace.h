#pragma once

// The file system side of replacing a script: the script found and opened once, what it
// allows, and the new file that takes its place.

#include "core/ByteSource.h"
#include "platform/InputFile.h"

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

// What every failed store says: "Can't store into <path>: <reason>. The script is as it was."
inline std::string cannotStore(const std::string& path, const std::string& reason)
{
    return "Can't store into " + path + ": " + reason + ". The script is as it was.";
}

// The folder part of a path (UTF-8) as the system writes it, for messages.
std::string folderPart(const std::string& path);

// Another file took the script's name while a rewrite had it (an editor's save by rename, a
// symbolic link put in its place): the rewrite stops as for a changed script.
class ScriptMoved : public std::runtime_error
{
public:
    ScriptMoved() : std::runtime_error("the script's name leads to another file") {}
};

// The moments of a rewrite at which another program's work would do harm. Tests set storeHook
// to act there as another program would; it is empty otherwise.
enum class StorePoint {
    Opening,     // the script's links resolved, its file not opened yet
    BeforeCheck, // the new text written and checked, the name not checked again yet
};
using StoreHook = void (*)(StorePoint point);
inline StoreHook storeHook = nullptr;

inline void reachStorePoint(StorePoint point)
{
    if (storeHook)
        storeHook(point);
}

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

// The script as a rewrite finds it: its links resolved once, then its file opened for reading
// from its folder without following a link at the last step, and checked to be the file that
// the name leads to. A rewrite works on this file and this folder only, whatever the names
// lead to meanwhile.
class ScriptInPlace : public ByteSource
{
public:
    // Throws FileError when the script or its folder cannot be opened, and ScriptMoved when
    // another file took the name between the resolving and the open.
    explicit ScriptInPlace(const std::string& path);
    ~ScriptInPlace() override;
    ScriptInPlace(const ScriptInPlace&) = delete;
    ScriptInPlace& operator=(const ScriptInPlace&) = delete;

    std::size_t read(char* buffer, std::size_t size) override;
    void skip(std::uint64_t bytes) override;

    // The file the links lead to (UTF-8), whose place the new text takes.
    const std::string& target() const;
    // Size and last write as the open found them, in InputFile's units.
    FileStamp stamp() const;
    const ScriptFacts& facts() const;
    // Lets go of the file for reading (Windows replaces no file that is open); the folder and
    // the file's identity stay for stillInPlace().
    void close();
    // Whether the name still leads to the file that was opened, with the size and last write
    // the open found. What another program writes into the file after this check is the one
    // change a rewrite cannot see.
    bool stillInPlace() const;

private:
    friend class NewScriptFile;
    struct Private;
    std::unique_ptr<Private> d;
};

// The new text of a script, in a temporary file beside it until commit() puts it in the
// script's place in one rename. Dropped uncommitted, the temporary file goes again.
class NewScriptFile
{
public:
    // Made in the script's folder with the script's owner, group, mode and extended
    // attributes, as far as this process may give them (see notKept()). Throws FileError
    // ("File access denied") or RewriteError when no file can be made.
    explicit NewScriptFile(const ScriptInPlace& script);
    ~NewScriptFile();
    NewScriptFile(const NewScriptFile&) = delete;
    NewScriptFile& operator=(const NewScriptFile&) = delete;

    // What of the script the new file could not be given, as the end of a sentence ("its
    // owner, user 1234, and its group, 2345: only root may give a file to another user");
    // empty when it has everything.
    const std::string& notKept() const;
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
