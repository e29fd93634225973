#include "platform/InputFile.h"

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

// Windows opens scripts with a share mode that keeps other programs from writing them while they
// are read. POSIX has no mandatory equivalent, and advisory locks would only stop programs that
// ask for them, so a script is simply opened read-only here.

namespace tavrel {

namespace {

FileStamp stampOf(const struct stat& info)
{
    return {static_cast<std::uint64_t>(info.st_size),
            static_cast<std::int64_t>(info.st_mtim.tv_sec) * 1000000000 + info.st_mtim.tv_nsec};
}

} // namespace

InputFile::InputFile(const std::string& path)
{
    if (path.empty())
        throw FileError(FileErrorKind::NotFound, ENOENT);
    // Without blocking: opening a named pipe would wait for a writer, a device may hang.
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY);
    if (fd < 0)
        throw systemFileError(errno, path);
    struct stat info
    {
    };
    if (::fstat(fd, &info) != 0) {
        const int error = errno;
        ::close(fd);
        throw systemFileError(error, path);
    }
    if (!S_ISREG(info.st_mode)) {
        ::close(fd);
        throw notRegularFileError(info.st_mode);
    }
    // O_NONBLOCK stays: it has no effect on a regular file, whose reads wait for the disk
    // whatever the flag says (open(2)), and clearing it would cost two calls per script.
    m_handle = fd;
    m_opened = stampOf(info);
}

InputFile::~InputFile()
{
    ::close(static_cast<int>(m_handle));
}

std::size_t InputFile::read(char* buffer, std::size_t size)
{
    for (;;) {
        const ssize_t got = ::read(static_cast<int>(m_handle), buffer, size);
        if (got >= 0)
            return static_cast<std::size_t>(got);
        if (errno != EINTR)
            throw systemFileError(errno);
    }
}

FileStamp InputFile::stamp() const
{
    struct stat info
    {
    };
    if (::fstat(static_cast<int>(m_handle), &info) != 0)
        throw systemFileError(errno);
    return stampOf(info);
}

FileStamp InputFile::openedStamp() const
{
    return m_opened;
}

void InputFile::skip(std::uint64_t bytes)
{
    if (::lseek(static_cast<int>(m_handle), static_cast<off_t>(bytes), SEEK_CUR) < 0)
        throw systemFileError(errno);
}

} // namespace tavrel
