#include "core/ScriptSnapshot.h"

#include "core/ScriptText.h"

#include <algorithm>
#include <cstring>
#include <vector>

namespace tavrel {

namespace {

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

    if (m_ascii)
        m_ascii = std::all_of(data, data + size,
                              [](char c) { return static_cast<unsigned char>(c) < 0x80; });
    m_utf8.feed(data, size);
}

ScriptSnapshot SnapshotSource::snapshot() const
{
    // The last bytes short of a word, padded, and the size, which tells the padding apart.
    char last[8] = {};
    std::memcpy(last, m_word, m_wordSize);
    std::uint64_t hash = mix(m_hash, last);
    std::memcpy(last, &m_size, sizeof m_size);
    hash = mix(hash, last);
    return {m_size, hash, m_utf8.validSoFar(), 0, m_ascii};
}

} // namespace tavrel
