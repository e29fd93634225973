#include "InputFile.h"

#include <cerrno>
#include <fcntl.h>
#include <string_view>
#include <sys/stat.h>
#include <unistd.h>

// Windows opens scripts with a share mode that keeps other programs from writing them while they
// are read. POSIX has no mandatory equivalent, and advisory locks would only stop programs that
// ask for them, so a script is simply opened read-only here.

namespace tavrel {

namespace {

bool parentFolderExists(const std::string& path)
{
    const auto slash = path.find_last_of('/');
    if (slash == std::string::npos)
        return true; // relative to the current directory, which exists
    const std::string folder = slash == 0 ? std::string("/") : path.substr(0, slash);
    struct stat info
    {
    };
    return ::stat(folder.c_str(), &info) == 0 && S_ISDIR(info.st_mode);
}

FileError errorFromErrno(int error, const std::string& path)
{
    switch (error) {
    case ENOENT:
        return FileError(
            parentFolderExists(path) ? FileErrorKind::NotFound : FileErrorKind::InvalidName, error);
    case ENOTDIR:
        return FileError(FileErrorKind::InvalidName, error);
    case EMFILE:
    case ENFILE:
        return FileError(FileErrorKind::TooManyOpen, error);
    case EACCES:
    case EPERM:
    case EISDIR:
        return FileError(FileErrorKind::AccessDenied, error);
    default:
        return FileError(FileErrorKind::Other, error);
    }
}

} // namespace

InputFile::InputFile(const std::string& path)
{
    if (path.empty())
        throw FileError(FileErrorKind::NotFound, ENOENT);
    // Without blocking: opening a named pipe would wait for a writer, a device may hang.
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY);
    if (fd < 0)
        throw errorFromErrno(errno, path);
    struct stat info
    {
    };
    if (::fstat(fd, &info) != 0) {
        const int error = errno;
        ::close(fd);
        throw errorFromErrno(error, path);
    }
    if (!S_ISREG(info.st_mode)) {
        ::close(fd);
        throw FileError(S_ISDIR(info.st_mode)                            ? NotAFileKind::Folder
                        : S_ISFIFO(info.st_mode)                         ? NotAFileKind::NamedPipe
                        : S_ISCHR(info.st_mode) || S_ISBLK(info.st_mode) ? NotAFileKind::Device
                        : S_ISSOCK(info.st_mode)                         ? NotAFileKind::Socket
                                                                         : NotAFileKind::Other);
    }
    ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) & ~O_NONBLOCK);
    m_handle = fd;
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
            throw errorFromErrno(errno, std::string());
    }
}

FileStamp InputFile::stamp() const
{
    struct stat info
    {
    };
    if (::fstat(static_cast<int>(m_handle), &info) != 0)
        throw errorFromErrno(errno, std::string());
    return {static_cast<std::uint64_t>(info.st_size),
            static_cast<std::int64_t>(info.st_mtim.tv_sec) * 1000000000 + info.st_mtim.tv_nsec};
}

void InputFile::skip(std::uint64_t bytes)
{
    if (::lseek(static_cast<int>(m_handle), static_cast<off_t>(bytes), SEEK_CUR) < 0)
        throw errorFromErrno(errno, std::string());
}

} // namespace tavrel
