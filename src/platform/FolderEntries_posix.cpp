/*
 * Lists a folder on POSIX with open and fdopendir, takes each entry's kind from d_type, and calls
 * fstatat only for links and unknown types. entryExists uses lstat. realFolderPath uses realpath.
 * virtualFileSystemOf matches the statfs file system type against a table of kernel file systems
 * on Linux and finds none elsewhere.
 */
#include "platform/FolderEntries.h"

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <memory>
#include <sys/stat.h>
#include <unistd.h>
#ifdef __linux__
#include <sys/vfs.h>
#endif

namespace tavrel {

FolderEntries listFolderEntries(const std::string& path)
{
    FolderEntries listed;
    // With O_DIRECTORY, a name that is not a folder fails with ENOTDIR, which is then reported as
    // missing.
    const int folder = ::open(path.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    // fdopendir takes the descriptor over on success, so it is closed by hand only when fdopendir
    // fails. The number stays in use as fstatat's base folder.
    DIR* dir = folder < 0 ? nullptr : ::fdopendir(folder);
    if (!dir) {
        const int error = errno;
        if (folder >= 0)
            ::close(folder);
        listed.error = std::strerror(error);
        listed.missing = error == ENOENT || error == ENOTDIR;
        return listed;
    }
    const std::unique_ptr<DIR, int (*)(DIR*)> closer(dir, &::closedir);
    for (;;) {
        // readdir returns null both at the end and on failure, and only a reset errno tells them
        // apart. Entries read before a failure are kept alongside the error.
        errno = 0;
        const dirent* entry = ::readdir(dir);
        if (!entry) {
            if (errno != 0)
                listed.error = std::strerror(errno);
            break;
        }
        const std::string name = entry->d_name;
        if (name == "." || name == "..")
            continue;
        // The kind comes with the listing where the file system gives it; a stat only for links
        // and for file systems that give none.
        FolderEntry::Kind kind = FolderEntry::Kind::File;
        unsigned char type = entry->d_type;
        // If fstatat fails as well, the type stays DT_UNKNOWN and the entry counts as a File.
        if (type == DT_UNKNOWN) {
            struct stat info
            {
            };
            if (::fstatat(folder, entry->d_name, &info, AT_SYMLINK_NOFOLLOW) == 0)
                type = S_ISLNK(info.st_mode) ? DT_LNK : S_ISDIR(info.st_mode) ? DT_DIR : DT_REG;
        }
        if (type == DT_DIR) {
            kind = FolderEntry::Kind::Folder;
        } else if (type == DT_LNK) {
            struct stat info
            {
            };
            // This call follows the link. A dangling link, or one that leads to a file, stays a
            // File.
            if (::fstatat(folder, entry->d_name, &info, 0) == 0 && S_ISDIR(info.st_mode))
                kind = FolderEntry::Kind::LinkToFolder;
        }
        listed.entries.push_back({name, kind, name.front() == '.'});
    }
    return listed;
}

bool entryExists(const std::string& path)
{
    struct stat info
    {
    };
    // lstat does not follow links, so a dangling link still counts as an entry.
    return ::lstat(path.c_str(), &info) == 0;
}

std::optional<std::string> realFolderPath(const std::string& path)
{
    // With a null buffer realpath allocates the result, which std::free releases. A null result
    // means an unresolvable path.
    const std::unique_ptr<char, void (*)(void*)> real(::realpath(path.c_str(), nullptr),
                                                      &std::free);
    if (!real)
        return std::nullopt;
    return std::string(real.get());
}

std::optional<std::string> virtualFileSystemOf(const std::string& path)
{
#ifdef __linux__
    struct statfs info
    {
    };
    if (::statfs(path.c_str(), &info) != 0)
        return std::nullopt;
    // The kernel's file systems that show its own state, by their magic numbers (linux/magic.h).
    struct Known
    {
        unsigned long magic;
        const char* name;
    };
    static constexpr Known kVirtual[] = {
        {0x9fa0, "proc"},           {0x62656572, "sysfs"},    {0x64626720, "debugfs"},
        {0x74726163, "tracefs"},    {0x27e0eb, "cgroup"},     {0x63677270, "cgroup2"},
        {0x73636673, "securityfs"}, {0x6165676c, "pstore"},   {0xcafe4a11, "bpf"},
        {0x62656570, "configfs"},   {0x1cd1, "devpts"},       {0x65735543, "fusectl"},
        {0xf97cff8c, "selinuxfs"},  {0xde5e81e4, "efivarfs"}, {0x42494e4d, "binfmt_misc"},
        {0x19800202, "mqueue"},     {0x6e736673, "nsfs"},     {0x1373, "devfs"},
    };
    // Keeps the low 32 bits, so a table value with its top bit set still matches when f_type is a
    // wider signed type that arrives sign-extended.
    const auto magic = static_cast<unsigned long>(info.f_type) & 0xffffffffUL;
    for (const Known& known : kVirtual) {
        if (known.magic == magic)
            return std::string(known.name);
    }
#else
    (void)path;
#endif
    // Reached off Linux, and on Linux when the type is not in the table.
    return std::nullopt;
}

} // namespace tavrel
