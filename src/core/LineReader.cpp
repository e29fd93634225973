#include "core/LineReader.h"

#include <algorithm>
#include <bit>
#include <cstdlib>
#include <cstring>
#include <new>

#if defined(__SSE2__) || defined(_M_X64)
#include <emmintrin.h>
#define TAVREL_LINE_MASK_SSE2 1
#endif

namespace tavrel {

namespace {

constexpr std::size_t kNone = static_cast<std::size_t>(-1);
constexpr char kCtrlZ = 26;
constexpr std::size_t kBlock = 64;

// One bit per byte of text[0 .. length) that is a CR or an LF, from one load of each 16 bytes.
std::uint64_t lineEndMask(const char* text, std::size_t length)
{
    std::uint64_t mask = 0;
#ifdef TAVREL_LINE_MASK_SSE2
    if (length == kBlock) {
        const __m128i cr = _mm_set1_epi8('\r');
        const __m128i lf = _mm_set1_epi8('\n');
        for (int i = 0; i < 4; ++i) {
            const __m128i bytes = _mm_loadu_si128(reinterpret_cast<const __m128i*>(text + 16 * i));
            const __m128i hits = _mm_or_si128(_mm_cmpeq_epi8(bytes, cr), _mm_cmpeq_epi8(bytes, lf));
            mask |= static_cast<std::uint64_t>(static_cast<unsigned>(_mm_movemask_epi8(hits)))
                    << (16 * i);
        }
        return mask;
    }
#endif
    for (std::size_t i = 0; i < length; ++i) {
        if (text[i] == '\r' || text[i] == '\n')
            mask |= std::uint64_t{1} << i;
    }
    return mask;
}

// The last CR or LF of text[from .. to), kNone without one.
std::size_t lastLineEnd(const char* text, std::size_t from, std::size_t to)
{
    while (to - from >= kBlock) {
        if (const std::uint64_t mask = lineEndMask(text + to - kBlock, kBlock))
            return to - kBlock + 63 - static_cast<std::size_t>(std::countl_zero(mask));
        to -= kBlock;
    }
    if (const std::uint64_t mask = lineEndMask(text + from, to - from))
        return from + 63 - static_cast<std::size_t>(std::countl_zero(mask));
    return kNone;
}

} // namespace

void LineReader::Buffer::Free::operator()(char* data) const
{
    std::free(data);
}

namespace {

// Not zero-filled: only what has been read is ever looked at.
void resize(LineReader::Buffer& buffer, std::size_t capacity)
{
    char* resized = static_cast<char*>(std::realloc(buffer.data.get(), capacity));
    if (!resized)
        throw std::bad_alloc();
    (void)buffer.data.release();
    buffer.data.reset(resized);
    buffer.capacity = capacity;
}

} // namespace

LineReader::LineReader(ByteSource& source, std::size_t chunkSize)
    : LineReader(source, m_ownBuffer, chunkSize)
{
}

LineReader::LineReader(ByteSource& source, Buffer& buffer, std::size_t chunkSize)
    : m_source(source), m_buffer(buffer), m_chunkSize(std::max<std::size_t>(1, chunkSize))
{
    // Sized to the text: a small script gets a small buffer, and a large one doubles it on the
    // first few refills up to the chunk size. A buffer handed in keeps what it has.
    if (m_buffer.capacity == 0)
        resize(m_buffer, std::min(m_chunkSize, kFirstRead));
    m_data = m_buffer.data.get();
}

LineReader::LineReader(std::string_view text)
    : m_source(m_noSource), m_buffer(m_ownBuffer), m_data(text.data()), m_memoryText(text),
      m_inMemory(true)
{
}

std::string_view LineReader::readAhead() const
{
    return std::string_view(m_data + m_lineStart, m_end - m_lineStart);
}

std::string_view LineReader::afterText() const
{
    if (m_ctrlZ == kNoCtrlZ)
        return {};
    return std::string_view(m_data + m_ctrlZ, m_afterEnd - m_ctrlZ);
}

std::size_t LineReader::findLineEnd()
{
    std::size_t position = std::max(m_begin, m_noLineEndBefore);
    while (position < m_end) {
        if (position < m_maskBase || position >= m_maskBase + m_maskLength) {
            m_maskBase = position;
            m_maskLength = std::min(kBlock, m_end - position);
            m_mask = lineEndMask(m_data + position, m_maskLength);
        }
        const std::uint64_t ahead = m_mask >> (position - m_maskBase);
        if (ahead)
            return position + static_cast<std::size_t>(std::countr_zero(ahead));
        position = m_maskBase + m_maskLength;
    }
    m_noLineEndBefore = m_end; // a long line is not searched again after each refill
    return kNone;
}

void LineReader::refill()
{
    if (m_inMemory) {
        // The whole text at once, the first time; a Ctrl-Z is looked for here, after the
        // settings.
        ++m_generation;
        m_maskLength = 0;
        m_atEnd = true;
        m_end = m_memoryText.size();
        if (const void* ctrlZ =
                m_ctrlZEndsText && m_end > 0 ? std::memchr(m_data, kCtrlZ, m_end) : nullptr) {
            m_afterEnd = m_end;
            m_end = static_cast<std::size_t>(static_cast<const char*>(ctrlZ) - m_data);
            m_ctrlZ = m_end;
        }
        return;
    }
    // The unfinished line moves to the front, and the buffer doubles when less than half a
    // chunk would be left free: a long line costs linear time.
    // Growing for more room to read is only worth it when the last read filled its space: a
    // text that came in one short read has ended.
    const std::size_t pending = m_end - m_begin;
    const bool grow =
        pending == m_buffer.capacity ||
        (m_lastReadFull && m_buffer.capacity - pending < std::max<std::size_t>(1, m_chunkSize / 2));
    if (m_begin > 0 || grow) {
        std::memmove(m_buffer.data.get(), m_buffer.data.get() + m_begin, pending);
        if (grow) {
            resize(m_buffer, m_buffer.capacity * 2);
            m_data = m_buffer.data.get();
        }
        m_discarded += m_begin;
        m_noLineEndBefore = m_noLineEndBefore > m_begin ? m_noLineEndBefore - m_begin : 0;
        m_end = pending;
        m_begin = 0;
        m_lineStart = 0;
    }
    ++m_generation;
    m_maskLength = 0; // the block may have moved, or may have been partial

    // No more than a chunk at a time, even into a buffer grown for a long line, so that what
    // the source does with each piece (a snapshot's hash) finds it still in the cache.
    const std::size_t room = std::min(m_buffer.capacity - m_end, m_chunkSize);
    const std::size_t got = m_source.read(m_buffer.data.get() + m_end, room);
    m_lastReadFull = got == room;
    if (got == 0) {
        m_atEnd = true;
        return;
    }
    if (const void* ctrlZ =
            m_ctrlZEndsText ? std::memchr(m_buffer.data.get() + m_end, kCtrlZ, got) : nullptr) {
        // Nothing after a Ctrl-Z belongs to the text; the source is not read any further. The
        // bytes from the Ctrl-Z on stay where they are: nothing moves the buffer after the end.
        m_afterEnd = m_end + got;
        m_end = static_cast<std::size_t>(static_cast<const char*>(ctrlZ) - m_data);
        m_ctrlZ = m_end;
        m_atEnd = true;
        return;
    }
    m_end += got;
}

void LineReader::dropPastLineLimit()
{
    // The line has no end in the buffer: what lies past the limit has been searched and goes,
    // counted as read. The kept part stays in front of the bytes still to come.
    if (m_end - m_begin <= m_lineLimit)
        return;
    const std::size_t keep = m_begin + m_lineLimit;
    m_discarded += m_end - keep;
    m_end = keep;
    m_noLineEndBefore = keep;
    m_maskLength = 0;
}

bool LineReader::nextLines(std::string_view& lines)
{
    for (;;) {
        // A CR last in the buffer may be the first half of a CR LF, which the next read ends.
        std::size_t searchEnd = m_end;
        if (!m_atEnd && searchEnd > m_begin && m_data[searchEnd - 1] == '\r')
            --searchEnd;
        const std::size_t from = std::min(std::max(m_begin, m_noLineEndBefore), searchEnd);
        std::size_t last = lastLineEnd(m_data, from, searchEnd);
        if (last == kNone) {
            if (!m_atEnd) {
                m_noLineEndBefore = searchEnd; // a long line is not searched again
                refill();
                continue;
            }
            if (m_begin == m_end)
                return false;
            last = m_end - 1;
        }
        m_lineStart = m_begin;
        m_lineLength = last + 1 - m_begin;
        lines = std::string_view(m_data + m_begin, m_lineLength);
        m_begin = last + 1;
        m_noLineEndBefore = searchEnd;
        return true;
    }
}

bool LineReader::nextFromBuffer(std::string_view& line, LineEnd* end)
{
    for (;;) {
        const std::size_t lineEnd = findLineEnd();
        if (lineEnd == kNone) {
            if (!m_atEnd) {
                dropPastLineLimit();
                refill();
                continue;
            }
            if (m_begin == m_end)
                return false;
            m_lineStart = m_begin;
            m_lineLength = std::min(m_end - m_begin, m_lineLimit);
            line = std::string_view(m_data + m_begin, m_lineLength);
            m_begin = m_end;
            if (end)
                *end = LineEnd::None;
            ++m_lineNumber;
            return true;
        }
        LineEnd kind = LineEnd::LF;
        std::size_t next = lineEnd + 1;
        if (m_data[lineEnd] == '\r') {
            if (next == m_end && !m_atEnd) {
                refill(); // an LF may follow in the next chunk
                continue;
            }
            kind = LineEnd::CR;
            if (next < m_end && m_data[next] == '\n') {
                kind = LineEnd::CRLF;
                ++next;
            }
        }
        m_lineStart = m_begin;
        m_lineLength = std::min(lineEnd - m_begin, m_lineLimit);
        line = std::string_view(m_data + m_begin, m_lineLength);
        m_begin = next;
        if (end)
            *end = kind;
        ++m_lineNumber;
        return true;
    }
}

} // namespace tavrel
