#include "platform/InputFile.h"
#include "platform/ScriptReplace.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <filesystem>
#include <random>
#include <string>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>
#include <utility>

// Written on the system calls rather than on QSaveFile, which on this platform reports success
// when a small text failed in its buffer, ignores a failed flush to disk, gives the new file the
// process's rights instead of the script's bits, owner and group, and names its temporary file
// itself: a rewrite killed between naming and renaming would leave a file that no later rewrite
// could tell from the user's own files. Here the temporary file is unnamed while it is written
// (O_TMPFILE) and gets a name only for the final rename; a name of that pattern that no living
// rewrite holds locked is a leftover, and the next rewrite of the script removes it.

namespace tavrel::rewrite {

namespace {

std::string systemMessage(int error)
{
    return std::strerror(error);
}

[[noreturn]] void throwCreateError(int error)
{
    if (error == EACCES || error == EPERM || error == EROFS)
        throw FileError(FileErrorKind::AccessDenied, error);
    throw RewriteError("Can't create a temporary file beside the script: " + systemMessage(error));
}

[[noreturn]] void throwWriteError(int error)
{
    throw RewriteError("Can't write the new script text: " + systemMessage(error));
}

std::string randomSuffix()
{
    static constexpr char kLetters[] =
        "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
    static std::mt19937 random(std::random_device{}());
    std::uniform_int_distribution<std::size_t> pick(0, sizeof kLetters - 2);
    std::string suffix(8, ' ');
    for (char& c : suffix)
        c = kLetters[pick(random)];
    return suffix;
}

// The temporary names of one script: ".<name>.tavrel-<8 letters>.tmp" beside it.
struct TempNames
{
    std::string prefix;
    std::string suffix = ".tmp";
    static constexpr std::size_t kRandom = 8;

    explicit TempNames(const std::string& scriptName) : prefix("." + scriptName + ".tavrel-") {}
    std::string make() const { return prefix + randomSuffix() + suffix; }
    bool matches(const std::string& name) const
    {
        return name.size() == prefix.size() + kRandom + suffix.size() &&
               name.compare(0, prefix.size(), prefix) == 0 &&
               name.compare(name.size() - suffix.size(), suffix.size(), suffix) == 0;
    }
};

// Removes what killed rewrites left: a living rewrite holds its file locked.
void removeLeftovers(int folder, const TempNames& names)
{
    const int listing = ::openat(folder, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (listing < 0)
        return;
    DIR* dir = ::fdopendir(listing);
    if (!dir) {
        ::close(listing);
        return;
    }
    while (const dirent* entry = ::readdir(dir)) {
        const std::string name = entry->d_name;
        if (!names.matches(name))
            continue;
        int fd = ::openat(folder, name.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
        if (fd < 0) // it carries the script's bits, which may allow writing only
            fd = ::openat(folder, name.c_str(), O_WRONLY | O_NOFOLLOW | O_CLOEXEC);
        if (fd < 0)
            continue;
        struct stat opened
        {
        };
        struct stat named
        {
        };
        if (::flock(fd, LOCK_EX | LOCK_NB) == 0 && ::fstat(fd, &opened) == 0 &&
            S_ISREG(opened.st_mode) &&
            ::fstatat(folder, name.c_str(), &named, AT_SYMLINK_NOFOLLOW) == 0 &&
            named.st_ino == opened.st_ino && named.st_dev == opened.st_dev)
            ::unlinkat(folder, name.c_str(), 0);
        ::close(fd);
    }
    ::closedir(dir);
}

} // namespace

namespace {

std::string folderOf(const std::string& path)
{
    return std::filesystem::absolute(path).parent_path().string();
}

} // namespace

std::string linkTarget(const std::string& path)
{
    char* resolved = ::realpath(path.c_str(), nullptr);
    if (!resolved)
        return {};
    std::string target(resolved);
    std::free(resolved);
    return target;
}

ScriptFacts inspectScript(const std::string& path)
{
    const std::string& file = path;
    const std::string folder = folderOf(path);
    ScriptFacts facts;
    struct stat info
    {
    };
    if (::stat(file.c_str(), &info) != 0)
        return facts; // gone meanwhile: the rename will tell
    facts.mode = info.st_mode & 07777;
    facts.owner = info.st_uid;
    facts.group = info.st_gid;
    facts.hardLinks = info.st_nlink;

    // The write bits decide, as the read-only attribute does on Windows: root could write a 0444
    // file, but its owner made it read-only. The access check adds what the bits do not show
    // (other owners, immutable files, read-only mounts).
    facts.readOnly =
        (info.st_mode & 0222) == 0 || ::faccessat(AT_FDCWD, file.c_str(), W_OK, AT_EACCESS) != 0;
    facts.folderWritable = ::faccessat(AT_FDCWD, folder.c_str(), W_OK | X_OK, AT_EACCESS) == 0;

    // In a sticky folder only the owner of the file or of the folder may replace the file.
    struct stat folderInfo
    {
    };
    const uid_t me = ::geteuid();
    if (::stat(folder.c_str(), &folderInfo) == 0 && (folderInfo.st_mode & S_ISVTX) && me != 0 &&
        info.st_uid != me && folderInfo.st_uid != me)
        facts.replaceable = false;
    return facts;
}

struct NewScriptFile::Private
{
    explicit Private(std::string name) : scriptName(std::move(name)), names(scriptName) {}

    std::string scriptName;
    TempNames names;
    int folder = -1;
    int fd = -1;
    std::string tempName; // empty while the file has no name
};

NewScriptFile::NewScriptFile(const std::string& script, const ScriptFacts& facts)
{
    d = std::make_unique<Private>(std::filesystem::path(script).filename().string());
    d->folder = ::open(folderOf(script).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (d->folder < 0)
        throwCreateError(errno);
    removeLeftovers(d->folder, d->names);

    d->fd = ::openat(d->folder, ".", O_TMPFILE | O_WRONLY | O_CLOEXEC, 0600);
    if (d->fd < 0 && (errno == EOPNOTSUPP || errno == EISDIR || errno == EINVAL)) {
        // No unnamed files on this file system: the name comes at once.
        for (int attempt = 0; attempt < 16 && d->fd < 0; ++attempt) {
            const std::string name = d->names.make();
            d->fd = ::openat(d->folder, name.c_str(),
                             O_CREAT | O_EXCL | O_WRONLY | O_NOFOLLOW | O_CLOEXEC, 0600);
            if (d->fd >= 0)
                d->tempName = name;
            else if (errno != EEXIST)
                break;
        }
    }
    if (d->fd < 0) {
        const int error = errno;
        ::close(d->folder);
        throwCreateError(error);
    }
    // Held until the file is gone or renamed: it marks the file as no leftover.
    (void)::flock(d->fd, LOCK_EX);

    // Owner first: a change of owner clears the set-user-ID bits that the mode then restores.
    // An ordinary user may only pass a file to a group of their own; failures leave the
    // process's owner and group, which is all it can do.
    const auto owner = static_cast<uid_t>(facts.owner);
    const auto group = static_cast<gid_t>(facts.group);
    if (::fchown(d->fd, owner, group) != 0)
        (void)::fchown(d->fd, static_cast<uid_t>(-1), group);
    (void)::fchmod(d->fd, static_cast<mode_t>(facts.mode));
}

NewScriptFile::~NewScriptFile()
{
    if (!d)
        return;
    if (!d->tempName.empty())
        ::unlinkat(d->folder, d->tempName.c_str(), 0);
    if (d->fd >= 0)
        ::close(d->fd);
    if (d->folder >= 0)
        ::close(d->folder);
}

void NewScriptFile::write(const char* data, std::size_t size)
{
    while (size > 0) {
        const ssize_t written = ::write(d->fd, data, size);
        if (written < 0) {
            if (errno == EINTR)
                continue;
            throwWriteError(errno);
        }
        data += written;
        size -= static_cast<std::size_t>(written);
    }
}

void NewScriptFile::sync()
{
    if (::fsync(d->fd) != 0)
        throwWriteError(errno);
}

bool NewScriptFile::commit()
{
    if (d->tempName.empty()) {
        const std::string self = "/proc/self/fd/" + std::to_string(d->fd);
        for (int attempt = 0; attempt < 16 && d->tempName.empty(); ++attempt) {
            const std::string name = d->names.make();
            if (::linkat(AT_FDCWD, self.c_str(), d->folder, name.c_str(), AT_SYMLINK_FOLLOW) == 0)
                d->tempName = name;
            else if (errno != EEXIST)
                return false;
        }
        if (d->tempName.empty())
            return false;
    }
    if (::renameat(d->folder, d->tempName.c_str(), d->folder, d->scriptName.c_str()) != 0)
        return false; // the destructor removes the temporary file
    d->tempName.clear();
    (void)::fsync(d->folder); // makes the rename durable
    return true;
}

} // namespace tavrel::rewrite
