#include "platform/InputFile.h"
#include "platform/ScriptReplace.h"

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <grp.h>
#include <pwd.h>
#include <random>
#include <string>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <unistd.h>
#include <utility>
#include <vector>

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

[[noreturn]] void throwCreateError(int error, const std::string& script)
{
    if (error == EACCES || error == EPERM || error == EROFS)
        throw FileError(FileError(FileErrorKind::AccessDenied, error),
                        cannotStore(script, "this user may not make new files in its folder " +
                                                folderPart(script)));
    throw RewriteError(cannotStore(script, "no temporary file can be made beside it (" +
                                               systemMessage(error) + ")"));
}

[[noreturn]] void throwWriteError(int error, const std::string& script)
{
    throw RewriteError(cannotStore(script, "the new text could not be written beside it (" +
                                               systemMessage(error) + ")"));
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

std::string folderPart(const std::string& path)
{
    const std::size_t slash = path.find_last_of('/');
    if (slash == std::string::npos)
        return ".";
    return slash == 0 ? std::string("/") : path.substr(0, slash);
}

std::string linkTarget(const std::string& path)
{
    char* resolved = ::realpath(path.c_str(), nullptr);
    if (!resolved)
        return {};
    std::string target(resolved);
    std::free(resolved);
    return target;
}

namespace {

bool sameFile(const struct stat& a, const struct stat& b)
{
    return a.st_dev == b.st_dev && a.st_ino == b.st_ino;
}

} // namespace

// Everything is reached from the folder's descriptor: a folder renamed, or a link put in the
// place of a folder on the way, after the open changes nothing of what a rewrite reads and
// replaces.
struct ScriptInPlace::Private
{
    std::string target;
    std::string name;
    int folder = -1;
    int fd = -1;
    struct stat opened
    {
    };
    ScriptFacts facts;

    ~Private()
    {
        if (fd >= 0)
            ::close(fd);
        if (folder >= 0)
            ::close(folder);
    }
};

ScriptInPlace::ScriptInPlace(const std::string& path) : d(std::make_unique<Private>())
{
    if (path.empty())
        throw FileError(FileErrorKind::NotFound, ENOENT);
    // The links are resolved here, once; from now on the folder's descriptor stands for the
    // folder.
    d->target = linkTarget(path);
    if (d->target.empty())
        throw systemFileError(errno, path);
    const std::string folder = folderPart(d->target);
    d->name = d->target.substr(d->target.find_last_of('/') + 1);
    if (d->name.empty())
        throw FileError(NotAFileKind::Folder); // the root folder
    d->folder = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (d->folder < 0)
        throw systemFileError(errno, d->target);

    reachStorePoint(StorePoint::Opening);
    // No link is followed at the last step: a link put there since the resolving leads
    // elsewhere, and that file is not the script.
    d->fd = ::openat(d->folder, d->name.c_str(),
                     O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY | O_NOFOLLOW);
    if (d->fd < 0) {
        const int error = errno;
        struct stat named
        {
        };
        if (error == ELOOP &&
            ::fstatat(d->folder, d->name.c_str(), &named, AT_SYMLINK_NOFOLLOW) == 0 &&
            S_ISLNK(named.st_mode))
            throw ScriptMoved();
        throw systemFileError(error, d->target);
    }
    if (::fstat(d->fd, &d->opened) != 0)
        throw systemFileError(errno, d->target);
    if (!S_ISREG(d->opened.st_mode))
        throw notRegularFileError(d->opened.st_mode);
    if (!stillInPlace())
        throw ScriptMoved();

    ScriptFacts& facts = d->facts;
    const struct stat& info = d->opened;
    facts.mode = info.st_mode & 07777;
    facts.owner = info.st_uid;
    facts.group = info.st_gid;
    facts.hardLinks = info.st_nlink;
    // The write bits decide, as the read-only attribute does on Windows: root could write a 0444
    // file, but its owner made it read-only. The access check adds what the bits do not show
    // (other owners, immutable files, read-only mounts).
    facts.readOnly = (info.st_mode & 0222) == 0 ||
                     ::faccessat(d->folder, d->name.c_str(), W_OK, AT_EACCESS) != 0;
    facts.folderWritable = ::faccessat(d->folder, ".", W_OK | X_OK, AT_EACCESS) == 0;
    // In a sticky folder only the owner of the file or of the folder may replace the file.
    struct stat folderInfo
    {
    };
    const uid_t me = ::geteuid();
    if (::fstat(d->folder, &folderInfo) == 0 && (folderInfo.st_mode & S_ISVTX) && me != 0 &&
        info.st_uid != me && folderInfo.st_uid != me)
        facts.replaceable = false;
}

ScriptInPlace::~ScriptInPlace() = default;

std::size_t ScriptInPlace::read(char* buffer, std::size_t size)
{
    for (;;) {
        const ssize_t got = ::read(d->fd, buffer, size);
        if (got >= 0)
            return static_cast<std::size_t>(got);
        if (errno != EINTR)
            throw systemFileError(errno);
    }
}

void ScriptInPlace::skip(std::uint64_t bytes)
{
    if (::lseek(d->fd, static_cast<off_t>(bytes), SEEK_CUR) < 0)
        throw systemFileError(errno);
}

const std::string& ScriptInPlace::target() const
{
    return d->target;
}

FileStamp ScriptInPlace::stamp() const
{
    return {static_cast<std::uint64_t>(d->opened.st_size),
            static_cast<std::int64_t>(d->opened.st_mtim.tv_sec) * 1000000000 +
                d->opened.st_mtim.tv_nsec};
}

const ScriptFacts& ScriptInPlace::facts() const
{
    return d->facts;
}

void ScriptInPlace::close()
{
    if (d->fd >= 0)
        ::close(d->fd);
    d->fd = -1;
}

bool ScriptInPlace::stillInPlace() const
{
    struct stat named
    {
    };
    return ::fstatat(d->folder, d->name.c_str(), &named, AT_SYMLINK_NOFOLLOW) == 0 &&
           sameFile(named, d->opened) && named.st_size == d->opened.st_size &&
           named.st_mtim.tv_sec == d->opened.st_mtim.tv_sec &&
           named.st_mtim.tv_nsec == d->opened.st_mtim.tv_nsec;
}

namespace {

// The user's or group's number, with its name where the system has one: "user 1234",
// "group dba (54322)".
std::string ownerText(bool isUser, std::int64_t id)
{
    std::string name;
    std::vector<char> buffer(16384);
    if (isUser) {
        struct passwd entry
        {
        };
        struct passwd* found = nullptr;
        if (::getpwuid_r(static_cast<uid_t>(id), &entry, buffer.data(), buffer.size(), &found) ==
                0 &&
            found)
            name = found->pw_name;
    } else {
        struct group entry
        {
        };
        struct group* found = nullptr;
        if (::getgrgid_r(static_cast<gid_t>(id), &entry, buffer.data(), buffer.size(), &found) ==
                0 &&
            found)
            name = found->gr_name;
    }
    const std::string kind = isUser ? "user " : "group ";
    const std::string number = std::to_string(id);
    return name.empty() ? kind + number : kind + name + " (" + number + ")";
}

// Copies every extended attribute of from onto to; a file system without them has none to copy.
// Returns what could not be given, for NewScriptFile::notKept(), or nothing.
std::string copyAttributes(int from, int to)
{
    ssize_t size = ::flistxattr(from, nullptr, 0);
    if (size <= 0)
        return {}; // none, or a file system without extended attributes
    std::vector<char> names(static_cast<std::size_t>(size));
    size = ::flistxattr(from, names.data(), names.size());
    if (size < 0)
        return errno == ENOTSUP ? std::string()
                                : "its extended attributes (" + systemMessage(errno) + ")";
    names.resize(static_cast<std::size_t>(size));
    std::vector<char> value;
    std::vector<char> present;
    for (std::size_t at = 0; at < names.size();) {
        const std::string name(names.data() + at);
        at += name.size() + 1;
        const ssize_t length = ::fgetxattr(from, name.c_str(), nullptr, 0);
        if (length < 0) {
            if (errno == ENODATA)
                continue; // removed meanwhile
            return "its extended attribute " + name + " (" + systemMessage(errno) + ")";
        }
        value.resize(static_cast<std::size_t>(length));
        const ssize_t got = ::fgetxattr(from, name.c_str(), value.data(), value.size());
        if (got < 0)
            return "its extended attribute " + name + " (" + systemMessage(errno) + ")";
        value.resize(static_cast<std::size_t>(got));
        // A label the new file got by itself (an SELinux context) may be one this user could
        // not set, and need not be.
        present.resize(value.size() + 1);
        if (::fgetxattr(to, name.c_str(), present.data(), present.size()) == got &&
            std::equal(value.begin(), value.end(), present.begin()))
            continue;
        if (::fsetxattr(to, name.c_str(), value.data(), value.size(), 0) != 0)
            return "its extended attribute " + name + " (" + systemMessage(errno) + ")";
    }
    return {};
}

} // namespace

struct NewScriptFile::Private
{
    Private(std::string path, std::string name)
        : script(std::move(path)), scriptName(std::move(name)), names(scriptName)
    {
    }

    std::string script; // the target's path, for messages
    std::string scriptName;
    TempNames names;
    int folder = -1;
    int fd = -1;
    std::string tempName; // empty while the file has no name
    std::string notKept;
};

NewScriptFile::NewScriptFile(const ScriptInPlace& script)
{
    d = std::make_unique<Private>(script.d->target, script.d->name);
    // A descriptor of its own for the script's folder, which the script's lets go with it.
    d->folder = ::fcntl(script.d->folder, F_DUPFD_CLOEXEC, 0);
    if (d->folder < 0)
        throwCreateError(errno, d->script);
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
        d->folder = -1;
        throwCreateError(error, d->script);
    }
    // Held until the file is gone or renamed: it marks the file as no leftover.
    (void)::flock(d->fd, LOCK_EX);

    // Owner first: a change of owner clears the set-user-ID bits and file capabilities, which
    // the mode and the attributes then bring back. An ordinary user may only pass a file to a
    // group of their own; what the new file cannot be given, the rewrite refuses for.
    const ScriptFacts& facts = script.facts();
    const auto owner = static_cast<uid_t>(facts.owner);
    const auto group = static_cast<gid_t>(facts.group);
    if (::fchown(d->fd, owner, group) != 0)
        (void)::fchown(d->fd, static_cast<uid_t>(-1), group);
    struct stat made
    {
    };
    if (::fstat(d->fd, &made) == 0 && (made.st_uid != owner || made.st_gid != group)) {
        const std::string ownerPart = "its owner, " + ownerText(true, facts.owner);
        const std::string groupPart = "its group, " + ownerText(false, facts.group);
        d->notKept = made.st_uid != owner && made.st_gid != group ? ownerPart + ", and " + groupPart
                     : made.st_uid != owner                       ? ownerPart
                                                                  : groupPart;
        d->notKept += made.st_uid != owner
                          ? ": only the administrator may give a file to another user"
                          : ": a file may only be given to a group its maker belongs to";
        return;
    }
    if (script.d->fd >= 0)
        d->notKept = copyAttributes(script.d->fd, d->fd);
    (void)::fchmod(d->fd, static_cast<mode_t>(facts.mode));
}

const std::string& NewScriptFile::notKept() const
{
    return d->notKept;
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
            throwWriteError(errno, d->script);
        }
        data += written;
        size -= static_cast<std::size_t>(written);
    }
}

void NewScriptFile::sync()
{
    if (::fsync(d->fd) != 0)
        throwWriteError(errno, d->script);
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
