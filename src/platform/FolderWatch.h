#pragma once

// Follows a folder tree on the disk: which entry was created, deleted, renamed, written or had
// its attributes changed, reported on a thread of the watch's own. On Linux one inotify watch
// per folder (its files' writes come with it); on Windows one subtree watch on the root, opened
// so that the folder and everything in it can still be deleted or renamed while watched.

#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace tavrel {

enum class FolderChangeKind {
    Created,
    Deleted,
    RenamedFrom, // the entry's old name
    RenamedTo,   // its new name
    Written,
    Attributes,
    // The watched folder at path itself is gone (deleted, or renamed away).
    FolderGone,
    // The system dropped changes: read the whole tree again.
    LostTrack,
};

struct FolderChange
{
    FolderChangeKind kind;
    // Relative to the watched root as the folders were reached (through links too), "/"
    // between names, UTF-8; empty for the root itself and with LostTrack.
    std::string path;
    bool operator==(const FolderChange&) const = default;
};

class FolderWatch
{
public:
    // Called on the watch's thread with the changes read together, in the order they came.
    using Report = std::function<void(const std::vector<FolderChange>&)>;

    // Watches the folder at root (UTF-8) and, on Windows, every folder below it. Throws
    // FileError when root cannot be watched.
    FolderWatch(const std::string& root, Report report);
    // Stops at once: no report runs after it returns, the thread has ended, nothing is held.
    ~FolderWatch();
    FolderWatch(const FolderWatch&) = delete;
    FolderWatch& operator=(const FolderWatch&) = delete;

    // A folder below the root, as a walk reaches it: call before listing it, so that nothing
    // made in between goes unseen. On Windows a folder inside the root is watched already and
    // one reached through a link to elsewhere gets a watch of its own. False when it cannot be
    // watched (gone, or the system's limit reached).
    bool add(const std::string& relative);
    // Stops following the folder at relative (one given to add), not the folders below it.
    void remove(const std::string& relative);

    struct Impl;

private:
    std::unique_ptr<Impl> m_impl;
};

} // namespace tavrel
