/*
 * Test helpers for reading code. StringSource serves an in-memory text in capped pieces and counts
 * the bytes it has served. TempDir creates a fresh folder and removes it with all its contents
 * when destroyed; file writes files into it and readAll reads them back whole. On Linux,
 * OpenCounter watches one folder through a non-blocking inotify descriptor, so take returns at
 * once with the opens queued since the last call.
 */
#include "TestSupport.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <random>
#include <sstream>
#include <stdexcept>
#ifdef __linux__
#include <cerrno>
#include <sys/inotify.h>
#include <unistd.h>
#endif

namespace tavrel::test {

std::size_t StringSource::read(char* buffer, std::size_t size)
{
    // The count is capped by the request, the piece size and what is left. For example, 10 bytes
    // of text with piece 4 and a 100-byte buffer give 4, 4, 2, then 0 at the end. The default
    // piece of SIZE_MAX leaves no cap.
    const std::size_t count = std::min({size, m_piece, m_text.size() - m_position});
    std::memcpy(buffer, m_text.data() + m_position, count);
    m_position += count;
    return count;
}

TempDir::TempDir()
{
#ifdef _WIN32
    // No mkdtemp: a random name, taken only when the folder did not exist yet.
    std::random_device random;
    // create_directory returns false when the name already exists, so a clash just moves on to
    // another random name, for up to 100 tries.
    for (int attempt = 0; attempt < 100 && m_path.empty(); ++attempt) {
        const auto candidate =
            std::filesystem::temp_directory_path() / ("tavrel-test-" + std::to_string(random()));
        if (std::filesystem::create_directory(candidate))
            m_path = candidate;
    }
    if (m_path.empty())
        throw std::runtime_error("cannot create a temporary folder");
#else
    std::string pattern = (std::filesystem::temp_directory_path() / "tavrel-test-XXXXXX").string();
    // mkdtemp rewrites the XXXXXX in place, which is why the buffer is writable and m_path is
    // taken from it afterwards.
    if (!::mkdtemp(pattern.data()))
        throw std::runtime_error("cannot create a temporary folder");
    m_path = pattern;
#endif
}

TempDir::~TempDir()
{
    // The error_code overload keeps the destructor from throwing when removal fails.
    std::error_code ignored;
    std::filesystem::remove_all(m_path, ignored);
}

std::string TempDir::file(std::string_view name, std::string_view content) const
{
    const auto path = m_path / name;
    // The temporary stream is flushed and closed at the end of this statement, so the file is
    // complete before its path is returned.
    std::ofstream(path, std::ios::binary) << content;
    return path.string();
}

std::string readAll(const std::filesystem::path& path)
{
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

#ifdef __linux__
OpenCounter::OpenCounter(const std::filesystem::path& folder)
    : m_fd(::inotify_init1(IN_NONBLOCK | IN_CLOEXEC))
{
    // IN_NONBLOCK lets take's read return -1 once the queue is empty, instead of waiting.
    if (m_fd < 0 || ::inotify_add_watch(m_fd, folder.c_str(), IN_OPEN) < 0)
        throw std::runtime_error("cannot watch " + folder.string());
}

OpenCounter::~OpenCounter()
{
    ::close(m_fd);
}

std::map<std::string, int> OpenCounter::take()
{
    std::map<std::string, int> opens;
    alignas(inotify_event) char buffer[64 * 1024];
    for (;;) {
        const ssize_t got = ::read(m_fd, buffer, sizeof buffer);
        // A non-positive result means the queue is drained (EAGAIN) or the read failed; either way
        // the counts so far are returned.
        if (got <= 0)
            break;
        for (ssize_t at = 0; at < got;) {
            const auto* event = reinterpret_cast<const inotify_event*>(buffer + at);
            // The folder's own opens (a listing) carry no name.
            if (event->len > 0 && !(event->mask & IN_ISDIR))
                ++opens[event->name];
            // Each record is the fixed header followed by len bytes of padded name, so this steps
            // to the next record in the buffer.
            at += static_cast<ssize_t>(sizeof(inotify_event) + event->len);
        }
    }
    return opens;
}
#endif

} // namespace tavrel::test
