/*
 * Windows side of the child-file helpers. A child's names are ANSI code page bytes, turned to
 * UTF-16 with fromAnsi before the file system sees them. The program's own paths are UTF-8 and go
 * through widen and narrow. Times move from FILETIME to nanoseconds since 1970, so snapshots and
 * statuses compare as on POSIX.
 */
#include "platform/ChildFile.h"
#include "platform/WideText.h"

#include <windows.h>

namespace tavrel {

namespace {

// FILETIME counts 100 ns from 1601-01-01 UTC.
constexpr std::int64_t kUnixEpochInFileTime = 116444736000000000LL;

SystemTime fromFileTime(const FILETIME& time)
{
    const auto ticks = static_cast<std::int64_t>(
        (static_cast<std::uint64_t>(time.dwHighDateTime) << 32) | time.dwLowDateTime);
    // Ticks since 1601 minus the offset of 1970, at 100 ns a tick; a time before 1970 comes out
    // negative.
    return (ticks - kUnixEpochInFileTime) * 100;
}

} // namespace

ChildFileStatus childFileStatus(const std::string& childName)
{
    if (childName.empty())
        return {};
    WIN32_FILE_ATTRIBUTE_DATA data{};
    if (!::GetFileAttributesExW(win::fromAnsi(childName).c_str(), GetFileExInfoStandard, &data))
        return {};
    return {true, fromFileTime(data.ftLastWriteTime)};
}

namespace {

bool isSeparator(char c)
{
    return c == '\\' || c == '/';
}

} // namespace

std::string childPathIn(const std::string& folder, const std::string& childName)
{
    // The child's name is text in the ANSI code page; the program's names are UTF-8.
    const std::string name = win::narrow(win::fromAnsi(childName));
    // Absolute means it starts with a separator, which also covers a UNC "\\server", or has a
    // drive colon. "C:name", relative to that drive's current folder, is also returned as it
    // stands.
    const bool absolute =
        !name.empty() && (isSeparator(name.front()) || (name.size() > 1 && name[1] == ':'));
    if (name.empty() || absolute || folder.empty())
        return name;
    // Example: folder "C:\run" and name "a.lst" give "C:\run\a.lst".
    return isSeparator(folder.back()) ? folder + name : folder + '\\' + name;
}

std::string folderPart(const std::string& path)
{
    // Either separator counts. With none, "C:x.lst" gives its drive "C:" and a bare name gives
    // empty.
    const std::size_t separator = path.find_last_of("\\/");
    if (separator == std::string::npos)
        return path.size() > 1 && path[1] == ':' ? path.substr(0, 2) : std::string();
    // "C:\" and "\" keep their separator: they name the root.
    if (separator == 0 || (separator == 2 && path[1] == ':'))
        return path.substr(0, separator + 1);
    // Example: "C:\run\a.lst" gives "C:\run", without the closing backslash.
    return path.substr(0, separator);
}

std::vector<FolderFile> filesIn(const std::string& folder)
{
    std::vector<FolderFile> files;
    // An empty folder would become the pattern "\*", a search of the current drive's root.
    if (folder.empty())
        return files;
    const std::string prefix = isSeparator(folder.back()) ? folder : folder + '\\';
    WIN32_FIND_DATAW found{};
    // The pattern "*" lists every entry. FindExInfoBasic leaves out short names, and the large
    // fetch asks for bigger batches.
    const HANDLE search =
        ::FindFirstFileExW(win::widen(prefix + '*').c_str(), FindExInfoBasic, &found,
                           FindExSearchNameMatch, nullptr, FIND_FIRST_EX_LARGE_FETCH);
    if (search == INVALID_HANDLE_VALUE)
        return files;
    do {
        if (files.size() >= kMaxFolderFiles)
            break;
        // Folders, "." and ".." among them, and devices are passed over; every other entry counts
        // as a file.
        if (found.dwFileAttributes & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_DEVICE))
            continue;
        // Two 32-bit halves joined, so sizes above 4 GiB stay whole.
        const std::uint64_t size =
            (static_cast<std::uint64_t>(found.nFileSizeHigh) << 32) | found.nFileSizeLow;
        files.push_back(
            {prefix + win::narrow(found.cFileName), size, fromFileTime(found.ftLastWriteTime)});
    } while (::FindNextFileW(search, &found));
    ::FindClose(search);
    return files;
}

SystemTime systemTimeNow()
{
    FILETIME now{};
    ::GetSystemTimeAsFileTime(&now);
    return fromFileTime(now);
}

} // namespace tavrel
