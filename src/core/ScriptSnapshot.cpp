#include "core/ScriptSnapshot.h"

#include "core/ScriptText.h"

#include <algorithm>
#include <cstring>
#include <vector>

namespace tavrel {

namespace {

// Bytes at the end of text that may begin a UTF-8 sequence the next read completes.
std::size_t unfinishedTail(const char* text, std::size_t size)
{
    for (std::size_t back = 1; back <= 3 && back <= size; ++back) {
        const auto byte = static_cast<unsigned char>(text[size - back]);
        if ((byte & 0xC0) == 0x80)
            continue; // a continuation byte: look further back for its lead
        const std::size_t length = byte >= 0xF0 ? 4 : byte >= 0xE0 ? 3 : byte >= 0xC0 ? 2 : 1;
        return length > back ? back : 0;
    }
    return 0;
}

std::uint64_t mix(std::uint64_t hash, const char* word)
{
    std::uint64_t value;
    std::memcpy(&value, word, sizeof value);
    hash = (hash ^ value) * 0x9E3779B97F4A7C15u;
    return hash ^ (hash >> 29);
}

} // namespace

std::size_t SnapshotSource::read(char* buffer, std::size_t size)
{
    const std::size_t got = m_source.read(buffer, size);
    take(buffer, got);
    return got;
}

void SnapshotSource::readToEnd()
{
    std::vector<char> chunk(64 * 1024);
    while (read(chunk.data(), chunk.size()) > 0) {
    }
}

void SnapshotSource::take(const char* data, std::size_t size)
{
    m_size += size;
    {
        const char* bytes = data;
        std::size_t left = size;
        std::uint64_t hash = m_hash;
        if (m_wordSize > 0) {
            const std::size_t more = std::min(left, sizeof m_word - m_wordSize);
            std::memcpy(m_word + m_wordSize, bytes, more);
            m_wordSize += more;
            bytes += more;
            left -= more;
            if (m_wordSize == sizeof m_word) {
                hash = mix(hash, m_word);
                m_wordSize = 0;
            }
        }
        for (; left >= 8; bytes += 8, left -= 8)
            hash = mix(hash, bytes);
        std::memcpy(m_word + m_wordSize, bytes, left);
        m_wordSize += left;
        m_hash = hash;
    }

    if (!m_utf8 || size == 0)
        return;
    // First the sequence the last read cut, completed from the front of this one.
    if (m_pendingSize > 0) {
        const auto lead = static_cast<unsigned char>(m_pending[0]);
        const std::size_t length = lead >= 0xF0 ? 4 : lead >= 0xE0 ? 3 : 2;
        const std::size_t needed = std::min(length - m_pendingSize, size);
        std::memcpy(m_pending + m_pendingSize, data, needed);
        m_pendingSize += needed;
        data += needed;
        size -= needed;
        if (m_pendingSize < length)
            return; // still cut: the next read goes on with it
        if (!isValidUtf8(std::string_view(m_pending, length))) {
            m_utf8 = false;
            return;
        }
        m_pendingSize = 0;
    }
    const std::size_t tail = unfinishedTail(data, size);
    if (!isValidUtf8(std::string_view(data, size - tail))) {
        m_utf8 = false;
        return;
    }
    std::memcpy(m_pending, data + size - tail, tail);
    m_pendingSize = tail;
}

ScriptSnapshot SnapshotSource::snapshot() const
{
    // The last bytes short of a word, padded, and the size, which tells the padding apart.
    char last[8] = {};
    std::memcpy(last, m_word, m_wordSize);
    std::uint64_t hash = mix(m_hash, last);
    std::memcpy(last, &m_size, sizeof m_size);
    hash = mix(hash, last);
    // A sequence still unfinished at the end is no valid UTF-8.
    return {m_size, hash, m_utf8 && m_pendingSize == 0, 0};
}

} // namespace tavrel
