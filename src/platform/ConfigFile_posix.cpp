#include "platform/ConfigFile.h"

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace tavrel {

namespace {

class Descriptor
{
public:
    explicit Descriptor(int fd) : m_fd(fd) {}
    ~Descriptor()
    {
        if (m_fd >= 0)
            ::close(m_fd);
    }
    Descriptor(const Descriptor&) = delete;
    Descriptor& operator=(const Descriptor&) = delete;
    int get() const { return m_fd; }

private:
    int m_fd;
};

} // namespace

// With once, a file whose device and inode it holds is left unread, and one read is added.
FileText readConfigFileOnce(const std::string& path, std::set<FileIdentity>* once)
{
    // The type first, from the name: a device is never opened (opening some has effects).
    struct stat info
    {
    };
    if (::stat(path.c_str(), &info) != 0)
        return {};
    if (!S_ISREG(info.st_mode))
        return FileText::skipped(kNotARegularFile);
    // Without blocking, and checked again on what was opened: the name may have been given to
    // a named pipe since.
    const Descriptor fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY));
    if (fd.get() < 0 || ::fstat(fd.get(), &info) != 0)
        return {};
    if (!S_ISREG(info.st_mode))
        return FileText::skipped(kNotARegularFile);
    const auto size = static_cast<std::uint64_t>(info.st_size);
    if (size > kConfigFileLimit)
        return FileText::skipped(kLargerThanLimit);
    if (once && !once->insert({static_cast<std::uint64_t>(info.st_dev),
                               static_cast<std::uint64_t>(info.st_ino)})
                     .second)
        return FileText::skipped(kAlreadyRead);

    std::string bytes(static_cast<std::size_t>(size), '\0');
    std::size_t got = 0;
    while (got < bytes.size()) {
        const ssize_t n = ::read(fd.get(), bytes.data() + got, bytes.size() - got);
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0)
            return {};
        if (n == 0)
            break; // shortened meanwhile
        got += static_cast<std::size_t>(n);
    }
    bytes.resize(got);
    return FileText(std::move(bytes));
}

} // namespace tavrel
