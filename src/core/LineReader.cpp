#include "LineReader.h"

#include <algorithm>
#include <cstring>

namespace tavrel {

namespace {
constexpr std::size_t kNone = static_cast<std::size_t>(-1);
constexpr char kCtrlZ = 26;
} // namespace

LineReader::LineReader(ByteSource& source, std::size_t chunkSize)
    : m_source(source), m_buffer(chunkSize), m_chunkSize(chunkSize)
{
}

// Line ends are found with memchr, and the last answer for CR and for LF is kept: in a file
// without CR the buffer is searched for CR once per fill, not once per line.
std::size_t LineReader::locate(char byte, NextByte& cache)
{
    if (cache.found && cache.position >= m_begin)
        return cache.position;
    const std::size_t from = cache.found ? m_begin : std::max(m_begin, cache.searchedTo);
    if (from < m_end) {
        if (const void* hit = std::memchr(m_buffer.data() + from, byte, m_end - from)) {
            cache.found = true;
            cache.position = static_cast<std::size_t>(static_cast<const char*>(hit) -
                                                      m_buffer.data());
            return cache.position;
        }
    }
    cache.found = false;
    cache.searchedTo = m_end;
    return kNone;
}

void LineReader::refill()
{
    if (m_begin > 0) {
        const std::size_t shift = m_begin;
        std::memmove(m_buffer.data(), m_buffer.data() + shift, m_end - shift);
        m_end -= shift;
        m_begin = 0;
        for (NextByte* cache : {&m_nextCR, &m_nextLF}) {
            if (cache->found && cache->position >= shift)
                cache->position -= shift;
            else
                cache->found = false;
            cache->searchedTo = cache->searchedTo > shift ? cache->searchedTo - shift : 0;
        }
    }
    if (m_buffer.size() - m_end < std::max<std::size_t>(1, m_chunkSize / 2))
        m_buffer.resize(m_buffer.size() * 2);

    const std::size_t got = m_source.read(m_buffer.data() + m_end, m_buffer.size() - m_end);
    if (got == 0) {
        m_atEnd = true;
        return;
    }
    if (const void* ctrlZ = std::memchr(m_buffer.data() + m_end, kCtrlZ, got)) {
        // Nothing after a Ctrl-Z belongs to the text; the source is not read any further.
        m_end = static_cast<std::size_t>(static_cast<const char*>(ctrlZ) - m_buffer.data());
        m_atEnd = true;
        return;
    }
    m_end += got;
}

bool LineReader::next(std::string_view& line, LineEnd* end)
{
    for (;;) {
        const std::size_t cr = locate('\r', m_nextCR);
        const std::size_t lf = locate('\n', m_nextLF);
        const std::size_t lineEnd = std::min(cr, lf);
        if (lineEnd == kNone) {
            if (!m_atEnd) {
                refill();
                continue;
            }
            if (m_begin == m_end)
                return false;
            line = std::string_view(m_buffer.data() + m_begin, m_end - m_begin);
            m_begin = m_end;
            if (end)
                *end = LineEnd::None;
            ++m_lineNumber;
            return true;
        }
        LineEnd kind = LineEnd::LF;
        std::size_t next = lineEnd + 1;
        if (lineEnd == cr) {
            if (next == m_end && !m_atEnd) {
                refill(); // an LF may follow in the next chunk
                continue;
            }
            kind = LineEnd::CR;
            if (next < m_end && m_buffer[next] == '\n') {
                kind = LineEnd::CRLF;
                ++next;
            }
        }
        line = std::string_view(m_buffer.data() + m_begin, lineEnd - m_begin);
        m_begin = next;
        if (end)
            *end = kind;
        ++m_lineNumber;
        return true;
    }
}

} // namespace tavrel
