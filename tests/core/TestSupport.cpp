#include "TestSupport.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>
#include <stdexcept>

namespace tavrel::test {

std::size_t StringSource::read(char* buffer, std::size_t size)
{
    const std::size_t count = std::min({size, m_piece, m_text.size() - m_position});
    std::memcpy(buffer, m_text.data() + m_position, count);
    m_position += count;
    return count;
}

TempDir::TempDir()
{
    std::string pattern = (std::filesystem::temp_directory_path() / "tavrel-test-XXXXXX").string();
    if (!::mkdtemp(pattern.data()))
        throw std::runtime_error("cannot create a temporary folder");
    m_path = pattern;
}

TempDir::~TempDir()
{
    std::error_code ignored;
    std::filesystem::remove_all(m_path, ignored);
}

std::string TempDir::file(std::string_view name, std::string_view content) const
{
    const auto path = m_path / name;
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

} // namespace tavrel::test
