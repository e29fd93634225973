#include "ScriptRewritePlatform.h"

#include <QFile>
#include <QFileInfo>
#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace tavrel::rewrite {

ScriptFacts inspectScript(const QString& path)
{
    const QByteArray file = QFile::encodeName(path);
    const QByteArray folder = QFile::encodeName(QFileInfo(path).absolutePath());
    ScriptFacts facts;
    struct stat info
    {
    };
    if (::stat(file.constData(), &info) != 0)
        return facts; // gone meanwhile: the rename will tell
    facts.mode = info.st_mode & 07777;
    facts.owner = info.st_uid;
    facts.group = info.st_gid;
    facts.hardLinks = info.st_nlink;

    // The write bits decide, as the read-only attribute does on Windows: root could write a 0444
    // file, but its owner made it read-only. The access check adds what the bits do not show
    // (other owners, immutable files, read-only mounts).
    facts.readOnly = (info.st_mode & 0222) == 0 ||
                     ::faccessat(AT_FDCWD, file.constData(), W_OK, AT_EACCESS) != 0;
    facts.folderWritable = ::faccessat(AT_FDCWD, folder.constData(), W_OK | X_OK, AT_EACCESS) == 0;

    // In a sticky folder only the owner of the file or of the folder may replace the file.
    struct stat folderInfo
    {
    };
    const uid_t me = ::geteuid();
    if (::stat(folder.constData(), &folderInfo) == 0 && (folderInfo.st_mode & S_ISVTX) && me != 0 &&
        info.st_uid != me && folderInfo.st_uid != me)
        facts.replaceable = false;
    return facts;
}

void takeOverAttributes(int handle, const ScriptFacts& facts)
{
    // Owner first: a change of owner clears the set-user-ID bits that the mode then restores.
    // An ordinary user may only pass a file to a group of their own; failures leave the
    // process's owner and group, which is all it can do.
    const auto owner = static_cast<uid_t>(facts.owner);
    const auto group = static_cast<gid_t>(facts.group);
    if (::fchown(handle, owner, group) != 0)
        (void)::fchown(handle, static_cast<uid_t>(-1), group);
    (void)::fchmod(handle, static_cast<mode_t>(facts.mode));
}

std::error_code syncToDisk(int handle)
{
    if (::fsync(handle) != 0)
        return {errno, std::system_category()};
    return {};
}

void syncFolder(const QString& folder)
{
    const int fd =
        ::open(QFile::encodeName(folder).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0)
        return;
    (void)::fsync(fd);
    ::close(fd);
}

} // namespace tavrel::rewrite
