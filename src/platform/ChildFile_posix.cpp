/*
 * POSIX side of the child-file helpers. Status comes from stat, which follows links, and paths are
 * joined with "/". A folder is listed through one descriptor, so each entry is checked with
 * fstatat against the folder that was opened. Times are nanoseconds since the Unix epoch, from
 * st_mtim and CLOCK_REALTIME.
 */
#include "platform/ChildFile.h"

#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

namespace tavrel {

namespace {

SystemTime modifiedOf(const struct stat& info)
{
    // Seconds are scaled to nanoseconds and the nanosecond part is added; an int64 holds this
    // until about the year 2262.
    return static_cast<SystemTime>(info.st_mtim.tv_sec) * 1000000000 + info.st_mtim.tv_nsec;
}

} // namespace

ChildFileStatus childFileStatus(const std::string& childName)
{
    struct stat info
    {
    };
    if (childName.empty() || ::stat(childName.c_str(), &info) != 0)
        return {};
    return {true, modifiedOf(info)};
}

std::string childPathIn(const std::string& folder, const std::string& childName)
{
    if (childName.empty() || childName.front() == '/' || folder.empty())
        return childName;
    // Example: folder "/tmp" or "/tmp/" and name "out.lst" both give "/tmp/out.lst".
    return folder.back() == '/' ? folder + childName : folder + '/' + childName;
}

std::string folderPart(const std::string& path)
{
    const std::size_t separator = path.rfind('/');
    if (separator == std::string::npos)
        return {};
    // For "/x" the separator is at 0, and the root "/" is kept; an empty result would mean a bare
    // name.
    return separator == 0 ? std::string("/") : path.substr(0, separator);
}

std::vector<FolderFile> filesIn(const std::string& folder)
{
    std::vector<FolderFile> files;
    const int folderFd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (folderFd < 0)
        return files;
    DIR* entries = ::fdopendir(folderFd);
    if (!entries) {
        ::close(folderFd);
        return files;
    }
    // The folder is not empty here, since opening an empty path fails.
    const std::string prefix = folder.back() == '/' ? folder : folder + '/';
    while (const dirent* entry = ::readdir(entries)) {
        // Only files that are kept count, so other entries do not use up the limit.
        if (files.size() >= kMaxFolderFiles)
            break;
        // d_type is only a hint: links, and entries on file systems that report DT_UNKNOWN, are
        // settled by fstatat below.
        if (entry->d_type != DT_REG && entry->d_type != DT_LNK && entry->d_type != DT_UNKNOWN)
            continue;
        struct stat info
        {
        };
        // Flags 0 follow a link, so a link to a regular file is listed with its target's size and
        // time.
        if (::fstatat(folderFd, entry->d_name, &info, 0) != 0 || !S_ISREG(info.st_mode))
            continue;
        files.push_back(
            {prefix + entry->d_name, static_cast<std::uint64_t>(info.st_size), modifiedOf(info)});
    }
    ::closedir(entries); // closes folderFd too
    return files;
}

SystemTime systemTimeNow()
{
    struct timespec now
    {
    };
    ::clock_gettime(CLOCK_REALTIME, &now);
    return static_cast<SystemTime>(now.tv_sec) * 1000000000 + now.tv_nsec;
}

} // namespace tavrel
