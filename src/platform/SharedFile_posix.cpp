#include "platform/FileError.h"
#include "platform/SharedFile.h"

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

// Read with pread rather than through a memory map: a spool file that SQL*Plus truncates and
// writes again while it is shown would end a mapping process with SIGBUS on the next access of
// a page past the new end, while pread just returns fewer bytes.

namespace tavrel {

namespace {

FileFingerprint fingerprintFrom(const struct stat& info)
{
    FileFingerprint print;
    print.exists = true;
    print.device = static_cast<std::uint64_t>(info.st_dev);
    print.inode = static_cast<std::uint64_t>(info.st_ino);
    print.size = static_cast<std::int64_t>(info.st_size);
    print.modifiedNs =
        static_cast<std::int64_t>(info.st_mtim.tv_sec) * 1000000000 + info.st_mtim.tv_nsec;
    return print;
}

} // namespace

FileFingerprint fingerprintOf(const std::string& path)
{
    struct stat info
    {
    };
    if (::stat(path.c_str(), &info) != 0)
        return {};
    return fingerprintFrom(info);
}

SharedFile::SharedFile(const std::string& path)
{
    // Not blocking on a FIFO or a device that the name might stand for.
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0)
        throw systemFileError(errno);
    struct stat info
    {
    };
    if (::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode)) {
        const int error = S_ISDIR(info.st_mode) ? EISDIR : S_ISREG(info.st_mode) ? errno : EACCES;
        ::close(fd);
        throw systemFileError(error);
    }
    m_handle = fd;
    m_fingerprint = fingerprintFrom(info);
}

SharedFile::~SharedFile()
{
    ::close(static_cast<int>(m_handle));
}

std::size_t SharedFile::readAt(std::int64_t offset, char* buffer, std::size_t size) const
{
    std::size_t done = 0;
    while (done < size) {
        const ssize_t got = ::pread(static_cast<int>(m_handle), buffer + done, size - done,
                                    static_cast<off_t>(offset) + static_cast<off_t>(done));
        if (got == 0)
            break;
        if (got < 0) {
            if (errno == EINTR)
                continue;
            throw systemFileError(errno);
        }
        done += static_cast<std::size_t>(got);
    }
    return done;
}

} // namespace tavrel
