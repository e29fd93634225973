/*
 * Tells which files a run wrote. The constructor lists the regular files of each distinct folder
 * once and sorts them by path. writtenSince lists the folders again and keeps each file whose path
 * is new, or whose size or write time differs from the snapshot, newest first.
 */
#include "platform/ChildFile.h"

#include <algorithm>
#include <utility>

namespace tavrel {

namespace {

bool byPath(const FolderFile& a, const FolderFile& b)
{
    return a.path < b.path;
}

} // namespace

FolderSnapshot::FolderSnapshot(std::vector<std::string> folders)
{
    for (std::string& folder : folders) {
        // A folder named twice would list its files twice and report each of them twice.
        if (!folder.empty() &&
            std::find(m_folders.begin(), m_folders.end(), folder) == m_folders.end())
            m_folders.push_back(std::move(folder));
    }
    for (const std::string& folder : m_folders) {
        std::vector<FolderFile> files = filesIn(folder);
        m_before.insert(m_before.end(), std::make_move_iterator(files.begin()),
                        std::make_move_iterator(files.end()));
    }
    // Sorted so that writtenSince can find a file's earlier state by binary search on its path.
    std::sort(m_before.begin(), m_before.end(), byPath);
}

std::vector<FolderFile> FolderSnapshot::writtenSince(SystemTime earliest) const
{
    std::vector<FolderFile> written;
    for (const std::string& folder : m_folders) {
        for (FolderFile& file : filesIn(folder)) {
            if (file.modified < earliest)
                continue;
            const auto before = std::lower_bound(m_before.begin(), m_before.end(), file, byPath);
            // Same path, size and time means unchanged. Example: a spool rewritten at the same
            // size but with a later time counts as written.
            const bool unchanged = before != m_before.end() && before->path == file.path &&
                                   before->size == file.size && before->modified == file.modified;
            if (!unchanged)
                written.push_back(std::move(file));
        }
    }
    // Stable, so files with equal times keep their folder order.
    std::stable_sort(written.begin(), written.end(), [](const FolderFile& a, const FolderFile& b) {
        return a.modified > b.modified;
    });
    return written;
}

} // namespace tavrel
