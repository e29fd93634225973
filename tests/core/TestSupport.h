#pragma once

#include "core/ByteSource.h"

#include <filesystem>
#include <map>
#include <string>
#include <string_view>

namespace tavrel::test {

// Text in memory handed out in pieces of a chosen size, so that lines cross chunk borders.
class StringSource : public ByteSource
{
public:
    explicit StringSource(std::string text, std::size_t piece = static_cast<std::size_t>(-1))
        : m_text(std::move(text)), m_piece(piece)
    {
    }
    std::size_t read(char* buffer, std::size_t size) override;
    std::size_t bytesRead() const { return m_position; }

private:
    std::string m_text;
    std::size_t m_piece;
    std::size_t m_position = 0;
};

// A folder of its own under the system's temporary folder, removed with the object.
class TempDir
{
public:
    TempDir();
    ~TempDir();
    const std::filesystem::path& path() const { return m_path; }
    std::string file(std::string_view name, std::string_view content) const;

private:
    std::filesystem::path m_path;
};

std::string readAll(const std::filesystem::path& path);

#ifdef __linux__
// Counts the opens of the files in one folder, by any process, as the kernel reports them
// (inotify): what a reader does to the disk, seen from outside the reader.
class OpenCounter
{
public:
    explicit OpenCounter(const std::filesystem::path& folder);
    ~OpenCounter();
    OpenCounter(const OpenCounter&) = delete;
    OpenCounter& operator=(const OpenCounter&) = delete;
    // The opens reported so far, by file name; the count starts again after each call.
    std::map<std::string, int> take();

private:
    int m_fd;
};
#endif

} // namespace tavrel::test
